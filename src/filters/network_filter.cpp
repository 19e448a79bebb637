#include "filters/network_filter.h"

#include <algorithm>
#include <array>

#include "filters/address.h"

namespace kestrel::filters {

RequestFacts::RequestFacts(const Request& request)
    : url(request.url), lowerUrl(lowered(request.url)), type(typeBit(request.type)) {
    const std::string_view host = hostOf(url);
    if (!host.empty()) {
        hostBegin = static_cast<size_t>(host.data() - url.data());
        hostEnd = hostBegin + host.size();
    }
    documentHost = lowered(hostOf(request.documentUrl));
    const std::string_view requestHost =
        std::string_view(lowerUrl).substr(hostBegin, hostEnd - hostBegin);
    thirdParty = !documentHost.empty() && siteOf(requestHost) != siteOf(documentHost);
}

bool domainsApply(const std::vector<DomainName>& domains, std::string_view host) {
    bool anyIncluded = false;
    bool included = false;
    for (const DomainName& d : domains) {
        const bool under = isUnderDomain(host, d.name);
        if (d.negated) {
            if (under) return false;
        } else {
            anyIncluded = true;
            included = included || under;
        }
    }
    return !anyIncluded || included;
}

bool NetworkFilter::appliesTo(const RequestFacts& request) const {
    if ((types & request.type) == 0) return false;
    if (party == Party::FirstOnly && request.thirdParty) return false;
    if (party == Party::ThirdOnly && !request.thirdParty) return false;
    return domains.empty() || domainsApply(domains, request.documentHost);
}

namespace {

// "^": anything but a letter, a digit or one of _ - . %; the end of the address matches too.
bool isSeparator(char c) {
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_' || c == '-' || c == '.' || c == '%');
}

constexpr size_t npos = std::string_view::npos;

// Where piece, which holds no "*", ends when it starts at pos, or npos. A "^" at the end of the
// address matches it when only "^" remain of the piece and atEnd allows it (the piece is the
// pattern's last).
size_t matchPieceAt(std::string_view piece, std::string_view url, size_t pos, bool mayEnd) {
    size_t p = pos;
    for (size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (p == url.size()) {
            if (!mayEnd) return npos;
            for (size_t j = i; j < piece.size(); ++j) {
                if (piece[j] != '^') return npos;
            }
            return p;
        }
        if (c == '^' ? !isSeparator(url[p]) : c != url[p]) return npos;
        ++p;
    }
    return p;
}

// The first place at or after pos where piece matches, as its end; npos when none.
size_t findPiece(std::string_view piece, std::string_view url, size_t pos, bool mayEnd) {
    if (piece.find('^') == npos) {
        const size_t at = url.find(piece, pos);
        return at == npos ? npos : at + piece.size();
    }
    for (size_t p = pos; p <= url.size(); ++p) {
        const size_t end = matchPieceAt(piece, url, p, mayEnd);
        if (end != npos) return end;
    }
    return npos;
}

}  // namespace

bool NetworkFilter::patternMatches(const RequestFacts& request) const {
    const std::string_view url = matchCase ? request.url : std::string_view(request.lowerUrl);
    const std::string_view pat = pattern;
    // The pieces between wildcards, in order; each matched at its leftmost place after the one
    // before, which is the earliest end any match could give, so nothing is ever retried.
    size_t pieceEnd = pat.find('*');
    const std::string_view first = pat.substr(0, pieceEnd);
    const bool single = pieceEnd == npos;

    // Whether the pieces after the first match from pos on.
    auto restMatches = [&](size_t pos) {
        size_t at = pieceEnd + 1;
        while (true) {
            const size_t next = pat.find('*', at);
            const std::string_view piece = pat.substr(at, next == npos ? npos : next - at);
            const bool last = next == npos;
            if (last && endAnchor) {
                // The last piece ends where the address does.
                for (size_t back : {piece.size(), piece.size() - (piece.ends_with('^') ? 1 : 0)}) {
                    if (back > url.size() || url.size() - back < pos) continue;
                    if (matchPieceAt(piece, url, url.size() - back, true) == url.size())
                        return true;
                }
                return false;
            }
            pos = findPiece(piece, url, pos, last);
            if (pos == npos) return false;
            if (last) return true;
            at = next + 1;
        }
    };
    // Whether the whole pattern matches with its first piece at start.
    auto matchesWithFirstAt = [&](size_t start) -> int {
        const size_t end = matchPieceAt(first, url, start, single);
        if (end == npos) return -1;  // the first piece does not fit here
        if (single) return !endAnchor || end == url.size() ? 1 : 0;
        return restMatches(end) ? 1 : 0;
    };

    if (hostAnchor) {
        if (request.hostEnd == request.hostBegin) return false;
        // At the host's start or at one of its labels.
        for (size_t p = request.hostBegin; p < request.hostEnd; ++p) {
            if (p != request.hostBegin && url[p - 1] != '.') continue;
            const int r = matchesWithFirstAt(p);
            if (r == 1) return true;
            // With more pieces to come, a later label only ends the first piece later.
            if (r == 0 && !single) return false;
        }
        return false;
    }
    if (startAnchor) return matchesWithFirstAt(0) == 1;
    if (single) {
        if (endAnchor) {
            for (size_t back : {first.size(), first.size() - (first.ends_with('^') ? 1 : 0)}) {
                if (back <= url.size() &&
                    matchPieceAt(first, url, url.size() - back, true) == url.size()) {
                    return true;
                }
            }
            return false;
        }
        return findPiece(first, url, 0, true) != npos;
    }
    const size_t end = findPiece(first, url, 0, false);
    return end != npos && restMatches(end);
}

std::vector<uint64_t> NetworkFilter::tokens() const {
    std::vector<uint64_t> out;
    const std::string lower = matchCase ? lowered(pattern) : std::string();
    const std::string_view pat = matchCase ? std::string_view(lower) : std::string_view(pattern);
    forEachToken(pat, [&](size_t i, size_t j) {
        // A whole token of every address the pattern matches: bounded on both sides by a
        // character that no token holds, or by an anchor.
        const bool leftBounded = i > 0 ? pat[i - 1] != '*' : (hostAnchor || startAnchor);
        const bool rightBounded = j < pat.size() ? pat[j] != '*' : endAnchor;
        if (leftBounded && rightBounded) out.push_back(tokenHash(pat.substr(i, j - i)));
    });
    return out;
}

namespace {

struct TypeName {
    std::string_view name;
    ResourceType type;
};

constexpr std::array<TypeName, 20> kTypeNames{{
    {"script", ResourceType::Script},
    {"image", ResourceType::Image},
    {"stylesheet", ResourceType::Stylesheet},
    {"css", ResourceType::Stylesheet},
    {"xmlhttprequest", ResourceType::XmlHttpRequest},
    {"xhr", ResourceType::XmlHttpRequest},
    {"media", ResourceType::Media},
    {"font", ResourceType::Font},
    {"subdocument", ResourceType::Subdocument},
    {"frame", ResourceType::Subdocument},
    {"popup", ResourceType::Popup},
    {"document", ResourceType::Document},
    {"doc", ResourceType::Document},
    {"websocket", ResourceType::WebSocket},
    {"other", ResourceType::Other},
    {"object", ResourceType::Object},
    {"object-subrequest", ResourceType::Object},
    {"ping", ResourceType::Ping},
    {"beacon", ResourceType::Ping},
    {"background", ResourceType::Image},
}};

std::optional<ResourceType> typeNamed(std::string_view name) {
    for (const TypeName& t : kTypeNames) {
        if (t.name == name) return t.type;
    }
    return std::nullopt;
}

bool isDomainChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

}  // namespace

bool parseDomainList(std::string_view text, char separator, std::vector<DomainName>& out) {
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find(separator, at);
        if (end == npos) end = text.size();
        std::string_view name = text.substr(at, end - at);
        at = end + 1;
        if (name.empty()) continue;
        DomainName d;
        if (name.front() == '~') {
            d.negated = true;
            name.remove_prefix(1);
        }
        d.name = lowered(name);
        if (d.name.empty() || d.name.front() == '.' || d.name.back() == '.') return false;
        for (char c : d.name) {
            if (!isDomainChar(c)) return false;
        }
        out.push_back(std::move(d));
    }
    return true;
}

ParsedNetworkFilter parseNetworkFilter(std::string_view line) {
    ParsedNetworkFilter out;
    NetworkFilter f;
    std::string_view text = line;
    if (text.starts_with("@@")) {
        f.exception = true;
        text.remove_prefix(2);
    }
    // The options follow the last "$", unless that "$" is part of the pattern of a regular
    // expression.
    std::string_view options;
    const size_t dollar = text.rfind('$');
    if (dollar != npos) {
        options = text.substr(dollar + 1);
        text = text.substr(0, dollar);
    }
    if (text.size() > 2 && text.front() == '/' && text.back() == '/') {
        out.skipReason = "regular expression";
        return out;
    }

    uint16_t included = 0;
    uint16_t excluded = 0;
    size_t at = 0;
    while (dollar != npos && at <= options.size()) {
        size_t end = options.find(',', at);
        if (end == npos) end = options.size();
        std::string_view option = options.substr(at, end - at);
        at = end + 1;
        const std::string lowerName = lowered(option.substr(0, option.find('=')));
        std::string_view name = lowerName;
        const bool negated = name.starts_with('~');
        if (negated) name.remove_prefix(1);
        if (option.find('=') != npos) {
            if (negated || (name != "domain" && name != "from")) {
                out.skipReason = "option";
                return out;
            }
            if (!parseDomainList(option.substr(option.find('=') + 1), '|', f.domains) ||
                f.domains.empty()) {
                out.skipReason = "domain";
                return out;
            }
            continue;
        }
        if (const std::optional<ResourceType> type = typeNamed(name)) {
            (negated ? excluded : included) |= typeBit(*type);
        } else if (name == "third-party" || name == "3p") {
            f.party = negated ? Party::FirstOnly : Party::ThirdOnly;
        } else if (name == "first-party" || name == "1p") {
            f.party = negated ? Party::ThirdOnly : Party::FirstOnly;
        } else if (name == "important" && !negated) {
            f.important = true;
        } else if (name == "match-case" && !negated) {
            f.matchCase = true;
        } else if ((name == "elemhide" || name == "ehide") && !negated && f.exception) {
            f.pageScope |= kScopeElemHide;
        } else if ((name == "generichide" || name == "ghide") && !negated && f.exception) {
            f.pageScope |= kScopeGenericHide;
        } else {
            out.skipReason = "option";
            return out;
        }
    }
    if (f.important && f.exception) {
        out.skipReason = "option";
        return out;
    }
    if (f.exception && (included & typeBit(ResourceType::Document))) f.pageScope |= kScopeDocument;
    if (included != 0) {
        f.types = included & ~excluded;
    } else if (excluded != 0) {
        f.types = kDefaultTypes & ~excluded;
    } else if (f.pageScope != 0) {
        // $elemhide and $generichide alone name what they turn off, not requests.
        f.types = 0;
    }
    if (f.types == 0 && f.pageScope == 0) {
        out.skipReason = "option";
        return out;
    }

    // The pattern: anchors off, wildcards at either end dropped (they match anything, and an
    // anchor next to one says nothing), runs of wildcards made one.
    if (text.starts_with("||")) {
        f.hostAnchor = true;
        text.remove_prefix(2);
    } else if (text.starts_with('|')) {
        f.startAnchor = true;
        text.remove_prefix(1);
    }
    if (text.ends_with('|')) {
        f.endAnchor = true;
        text.remove_suffix(1);
    }
    while (text.starts_with('*')) {
        text.remove_prefix(1);
        f.hostAnchor = f.startAnchor = false;
    }
    while (text.ends_with('*')) {
        text.remove_suffix(1);
        f.endAnchor = false;
    }
    for (size_t from = 0; from < text.size();) {
        const size_t star = std::min(text.find('*', from), text.size());
        if (star - from > kMaxPatternLength) {
            out.skipReason = "pattern";
            return out;
        }
        from = star + 1;
    }
    for (char c : text) {
        // Addresses reach the engine as ASCII, so a pattern with other bytes never matches.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == '|') {
            out.skipReason = "pattern";
            return out;
        }
    }
    f.pattern.reserve(text.size());
    for (char c : text) {
        if (c == '*' && !f.pattern.empty() && f.pattern.back() == '*') continue;
        f.pattern.push_back(c);
    }
    if (!f.matchCase) f.pattern = lowered(f.pattern);
    out.filter = std::move(f);
    return out;
}

}  // namespace kestrel::filters
