/*
 * Reads filter lists and answers from them whether a request is blocked and which style sheet
 * hides a page's elements. addList gathers the filters of one list after another, then finish
 * sorts the network filters into two token indexes, one for requests and one for page exceptions.
 * After that, check and hidingStyleSheet only read: they hash the address's tokens, try the
 * filters filed under those tokens and combine what matches. Before finish both give an empty
 * answer.
 */
#include "filters/filter_engine.h"

#include <algorithm>

#include "filters/address.h"

namespace kestrel::filters {

namespace {

constexpr size_t npos = std::string_view::npos;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// Expects small letters, as capitals are not token characters and would split a run. The hashes
// come out in numeric order, not in the order of the address.
std::vector<uint64_t> addressTokens(std::string_view lowerUrl) {
    std::vector<uint64_t> out;
    forEachToken(lowerUrl,
                 [&](size_t i, size_t j) { out.push_back(tokenHash(lowerUrl.substr(i, j - i))); });
    // An address that repeats a token ("a/a/a/...") tries its filters once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

FilterEngine::FilterEngine() = default;
FilterEngine::~FilterEngine() = default;
FilterEngine::FilterEngine(FilterEngine&&) noexcept = default;
FilterEngine& FilterEngine::operator=(FilterEngine&&) noexcept = default;

// Call for each list before finish: a network filter added later would be in no index. The report
// counts this list alone, while the filters, the limit and the repeats are shared by all lists.
ListReport FilterEngine::addList(std::string_view name, std::string_view text,
                                 const std::atomic<bool>* stop) {
    ListReport report;
    report.name = std::string(name);
    auto skip = [&](const char* reason) {
        ++report.skipped;
        ++report.skippedBy[reason];
    };
    size_t at = 0;
    while (at < text.size()) {
        // A stop keeps what was added so far, and the report covers just the lines read.
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) break;
        size_t end = text.find_first_of("\r\n", at);
        if (end == npos) end = text.size();
        const std::string_view raw = text.substr(at, end - at);
        // The second character of a "\r\n" pair gives an empty line, which is dropped below. At
        // the end of the text this steps past the size and ends the loop.
        at = end + 1;
        if (raw.size() > kMaxLineLength) {
            ++report.tooLong;
            continue;
        }
        const std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == '!' || line.front() == '[') continue;
        // Reading goes on at the limit, so the report still counts the lines that were left out.
        if (filters_.size() + hiding_.size() >= kMaxFilters) {
            skip("too many filters");
            continue;
        }
        // Remembers a hash of the trimmed line, not its text. A line that fails to parse is
        // remembered too, so its next copy counts as repeated, not as skipped.
        if (!seen_.insert(tokenHash(line)).second) {
            ++report.repeated;
            continue;
        }
        // Looked for before the line is read as a network filter. The marker splits the line in
        // three: what stands before it, the marker itself and what follows.
        const HidingMarker marker = findHidingMarker(line);
        if (marker.at != npos) {
            ParsedHidingRule parsed =
                parseHidingRule(line.substr(0, marker.at), line.substr(marker.at, marker.length),
                                line.substr(marker.at + marker.length));
            if (!parsed.rule) {
                skip(parsed.skipReason);
                continue;
            }
            hiding_.add(std::move(*parsed.rule));
            ++report.hidingRules;
            continue;
        }
        // uBlock's HTML filters ("example.com$$script") and its scriptlets reach here too.
        if (line.find("$$") != npos || line.find("#+js") != npos) {
            skip("extended hiding");
            continue;
        }
        ParsedNetworkFilter parsed = parseNetworkFilter(line);
        if (!parsed.filter) {
            skip(parsed.skipReason);
            continue;
        }
        filters_.push_back(std::move(*parsed.filter));
        ++report.networkFilters;
    }
    return report;
}

void FilterEngine::buildIndex(Index& index, const std::vector<uint32_t>& members) {
    // The rarest token of each filter, so that the common ones ("com", "js", "ad") do not
    // gather long lists that every address would try.
    std::unordered_map<uint64_t, uint32_t> frequency;
    for (uint32_t id : members) {
        for (uint64_t t : filters_[id].tokens()) ++frequency[t];
    }
    std::vector<std::pair<uint64_t, uint32_t>> keyed;
    keyed.reserve(members.size());
    for (uint32_t id : members) {
        // The lookup has no check for a missing token, so bestToken may ask only about tokens that
        // tokens() gave and the loop above counted.
        const uint64_t token =
            filters_[id].bestToken([&](uint64_t t) { return frequency.find(t)->second; });
        // Zero stands for no usable token. Such filters are tried for any address, so they cost
        // the most.
        if (token == 0) {
            index.untokened.push_back(id);
        } else {
            keyed.emplace_back(token, id);
        }
    }
    // Sorting brings equal tokens together, so one flat array can hold all lists. Pairs (5,2),
    // (5,7), (9,1) give ids 2, 7, 1, with token 5 at start 0, count 2, and token 9 at start 2,
    // count 1.
    std::sort(keyed.begin(), keyed.end());
    index.ids.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size();) {
        size_t j = i;
        while (j < keyed.size() && keyed[j].first == keyed[i].first) ++j;
        index.ranges.emplace(keyed[i].first, std::make_pair(static_cast<uint32_t>(index.ids.size()),
                                                            static_cast<uint32_t>(j - i)));
        for (size_t k = i; k < j; ++k) index.ids.push_back(keyed[k].second);
        i = j;
    }
}

// The indexes hold positions in filters_, so its order must not change from here on. A filter with
// both a page scope and types goes into both indexes.
void FilterEngine::finish() {
    if (finished_) return;
    finished_ = true;
    std::vector<uint32_t> requestFilters;
    std::vector<uint32_t> pageFilters;
    for (uint32_t id = 0; id < filters_.size(); ++id) {
        const NetworkFilter& f = filters_[id];
        if (f.pageScope != 0) pageFilters.push_back(id);
        // $document also lets the page's own document through, and a type-less page exception
        // is for pages alone.
        if (f.types != 0) requestFilters.push_back(id);
    }
    filters_.shrink_to_fit();
    buildIndex(requests_, requestFilters);
    buildIndex(pages_, pageFilters);
    hiding_.finish();
    // Only addList needs the seen lines, so their memory is given back.
    seen_ = {};
}

// Stops as soon as visit returns true, and returns whether that happened. Each filter is filed
// once, under one token or none, so with distinct tokens it is visited at most once.
template <class Visit>
bool FilterEngine::visitCandidates(const Index& index, const std::vector<uint64_t>& tokens,
                                   const Visit& visit) const {
    for (uint32_t id : index.untokened) {
        if (visit(filters_[id])) return true;
    }
    for (uint64_t t : tokens) {
        const auto it = index.ranges.find(t);
        if (it == index.ranges.end()) continue;
        const auto [begin, count] = it->second;
        for (uint32_t k = begin; k < begin + count; ++k) {
            if (visit(filters_[index.ids[k]])) return true;
        }
    }
    return false;
}

uint8_t FilterEngine::pageScope(std::string_view documentUrl) const {
    if (documentUrl.empty() || (pages_.ids.empty() && pages_.untokened.empty())) return 0;
    // The page's own address, as the request of a whole document from itself.
    const Request asRequest{documentUrl, documentUrl, ResourceType::Document};
    RequestFacts facts(asRequest);
    const std::vector<uint64_t> tokens = addressTokens(facts.lowerUrl);
    uint8_t scope = 0;
    visitCandidates(pages_, tokens, [&](const NetworkFilter& f) {
        // Of a page exception's options only its domains speak of the page.
        if ((f.domains.empty() || domainsApply(f.domains, facts.documentHost)) &&
            f.patternMatches(facts)) {
            scope |= f.pageScope;
        }
        // Never stops early, as several exceptions may each add a bit to the scope.
        return false;
    });
    return scope;
}

// An important filter wins over any exception, an exception wins over an ordinary filter, and no
// match lets the request through. The order in which candidates come does not change the result.
Verdict FilterEngine::check(const Request& request) const {
    if (!finished_) return {};
    const RequestFacts facts(request);
    const std::vector<uint64_t> tokens = addressTokens(facts.lowerUrl);
    bool blocked = false;
    bool excepted = false;
    const bool important = visitCandidates(requests_, tokens, [&](const NetworkFilter& f) {
        // Skips the costly match when it could change nothing: a second exception, or an ordinary
        // filter once one has blocked. Important filters are still tried after either.
        if (f.exception ? excepted : (blocked && !f.important)) return false;
        if (!f.matches(facts)) return false;
        if (f.exception) {
            excepted = true;
            return false;
        }
        blocked = true;
        return f.important;
    });
    if (important) return {true};
    if (!blocked || excepted) return {};
    // Asked last because it walks the second index, which is needed only for a request about to be
    // blocked.
    if (pageScope(request.documentUrl) & kScopeDocument) return {};
    return {true};
}

std::string FilterEngine::hidingStyleSheet(std::string_view documentUrl) const {
    if (!finished_) return {};
    const uint8_t scope = pageScope(documentUrl);
    if (scope & (kScopeDocument | kScopeElemHide)) return {};
    // hostOf keeps the case of the address, so the host is lowered here. A generic hide exception
    // only turns the second argument false, while the two scopes above drop the whole sheet.
    return hiding_.styleSheet(lowered(hostOf(documentUrl)), !(scope & kScopeGenericHide));
}

}  // namespace kestrel::filters
