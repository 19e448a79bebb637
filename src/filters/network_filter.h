// One network filter of the Adblock Plus syntax: its pattern with anchors, separators and
// wildcards, and the options that say which requests of which pages it is for. parseNetworkFilter
// reads a line; NetworkFilter::matches tests a request in time linear in the address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::filters {

// What a request fetches, as the browser engine tells it.
enum class ResourceType : uint8_t {
    Other,
    Script,
    Image,
    Stylesheet,
    XmlHttpRequest,
    Media,
    Font,
    Subdocument,
    Popup,
    Document,  // a page's main document
    WebSocket,
    Object,
    Ping,
};

constexpr uint16_t typeBit(ResourceType t) {
    return static_cast<uint16_t>(1u << static_cast<unsigned>(t));
}

// A filter without type options is for every type but these two: pop-ups and whole pages are
// only ever named.
constexpr uint16_t kDefaultTypes = static_cast<uint16_t>(0x1fffu & ~typeBit(ResourceType::Popup) &
                                                         ~typeBit(ResourceType::Document));

// A request as a filter sees it. Addresses are absolute.
struct Request {
    std::string_view url;
    // The page the request is made for (its top document); empty when there is none.
    std::string_view documentUrl;
    ResourceType type = ResourceType::Other;
};

// A request's facts, worked out once for every filter tested against it.
struct RequestFacts {
    explicit RequestFacts(const Request& request);
    std::string_view url;  // as given: what match-case filters see
    std::string lowerUrl;  // what every other filter sees
    size_t hostBegin = 0;  // the host's place in url
    size_t hostEnd = 0;
    std::string documentHost;  // small letters
    bool thirdParty = false;
    uint16_t type = 0;  // typeBit of the request's type
};

enum class Party : uint8_t { Any, FirstOnly, ThirdOnly };

// What an exception filter may turn off for a whole page, besides single requests.
enum PageScope : uint8_t {
    kScopeDocument = 1,     // $document: nothing on the page is blocked or hidden
    kScopeElemHide = 2,     // $elemhide: nothing on the page is hidden
    kScopeGenericHide = 4,  // $generichide: only the rules naming the page's site hide
};

struct DomainName {
    std::string name;  // small letters
    bool negated = false;
};

// Whether host falls under the domain list of an option or of a hiding rule: under one of its
// names when it has any that are not negated, and under none of its negated ones.
bool domainsApply(const std::vector<DomainName>& domains, std::string_view host);
// Reads "a.com|~b.a.com" (network options, separator '|') or "a.com,~b.a.com" (hiding rules,
// ','); false when a name is not a plain host (an entity such as "google.*", an expression).
bool parseDomainList(std::string_view text, char separator, std::vector<DomainName>& out);

struct NetworkFilter {
    std::string pattern;  // without anchors; small letters unless matchCase
    bool exception = false;
    bool important = false;
    bool matchCase = false;
    bool hostAnchor = false;   // ||
    bool startAnchor = false;  // | at the start
    bool endAnchor = false;    // | at the end
    uint16_t types = kDefaultTypes;
    Party party = Party::Any;
    uint8_t pageScope = 0;  // exceptions only
    std::vector<DomainName> domains;

    // Whether the options let the filter apply to the request; cheap, tried before the pattern.
    bool appliesTo(const RequestFacts& request) const;
    // Whether the pattern matches the request's address: at most the address's length times a
    // piece's (which kMaxPatternLength bounds) for each wildcard-separated piece, never
    // backtracking.
    bool patternMatches(const RequestFacts& request) const;
    bool matches(const RequestFacts& request) const {
        return appliesTo(request) && patternMatches(request);
    }
    // The index token: the rarest whole token of the pattern by `frequency`, or 0 when the
    // pattern has none (such filters are tried for every request).
    template <class Frequency>
    uint64_t bestToken(const Frequency& frequency) const;
    // Every whole token of the pattern, as hashes.
    std::vector<uint64_t> tokens() const;
};

// A piece of a pattern (between wildcards) is tried at every place of an address, so its length
// bounds what one request can cost per filter; real lists stay far below it.
constexpr size_t kMaxPatternLength = 256;

// The filter a line gives, or the reason it is skipped. A line is either read whole or skipped
// whole: an option or a syntax not known here skips it.
struct ParsedNetworkFilter {
    std::optional<NetworkFilter> filter;
    const char* skipReason = nullptr;
};
ParsedNetworkFilter parseNetworkFilter(std::string_view line);

template <class Frequency>
uint64_t NetworkFilter::bestToken(const Frequency& frequency) const {
    uint64_t best = 0;
    size_t bestCount = 0;
    for (uint64_t token : tokens()) {
        const size_t count = frequency(token);
        if (best == 0 || count < bestCount) {
            best = token;
            bestCount = count;
        }
    }
    return best;
}

}  // namespace kestrel::filters
