// The filter engine: filter lists read into one token index of network filters and one set of
// element hiding rules, asked about single requests and about the style sheet of a page.
//
// Matching takes time linear in the address, however many filters are loaded: the address is cut
// into tokens, and only the filters indexed under one of those tokens (and the few that have no
// token) are tried, each in time linear in the address. Lists are bounded: a line longer than
// kMaxLineLength, a filter the engine does not know and a repeat of a filter already read are
// skipped and counted; a list stops at kMaxFilters filters in all.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "filters/hiding_rules.h"
#include "filters/network_filter.h"

namespace kestrel::filters {

constexpr size_t kMaxLineLength = 64 * 1024;
constexpr size_t kMaxFilters = 1'000'000;

// What a list gave.
struct ListReport {
    std::string name;
    size_t networkFilters = 0;
    size_t hidingRules = 0;
    size_t skipped = 0;   // filters not known here, read not at all
    size_t repeated = 0;  // filters already read from this list or another
    size_t tooLong = 0;   // lines longer than kMaxLineLength, skipped too
    // The skipped filters by reason ("option", "regular expression", "extended hiding", ...).
    std::unordered_map<std::string, size_t> skippedBy;
};

// What the engine says of a request.
struct Verdict {
    bool blocked = false;
};

class FilterEngine {
  public:
    FilterEngine();
    ~FilterEngine();
    FilterEngine(FilterEngine&&) noexcept;
    FilterEngine& operator=(FilterEngine&&) noexcept;

    // Reads one list's text, line by line ("\n", "\r\n" or "\r"). stop, when given, is polled
    // between lines: a raised flag ends the reading, with what was read so far kept.
    ListReport addList(std::string_view name, std::string_view text,
                       const std::atomic<bool>* stop = nullptr);
    // Builds the index; after the last addList, before the first question.
    void finish();

    // Whether the request is blocked: a filter blocks it and no exception lets it through, or an
    // $important filter blocks it. A page allowed by a $document exception has nothing blocked.
    Verdict check(const Request& request) const;
    // The element hiding style sheet for a page at documentUrl ("" when it hides nothing).
    std::string hidingStyleSheet(std::string_view documentUrl) const;

  private:
    // Filters by token: for each token hash, the ids of the filters indexed under it, in one
    // array.
    struct Index {
        std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> ranges;  // begin, count
        std::vector<uint32_t> ids;
        std::vector<uint32_t> untokened;
    };
    void buildIndex(Index& index, const std::vector<uint32_t>& members);
    template <class Visit>
    bool visitCandidates(const Index& index, const std::vector<uint64_t>& tokens,
                         const Visit& visit) const;
    uint8_t pageScope(std::string_view documentUrl) const;

    std::vector<NetworkFilter> filters_;
    Index requests_;  // every filter for requests
    Index pages_;     // exceptions that turn filtering off for whole pages
    HidingRules hiding_;
    std::unordered_set<uint64_t> seen_;  // hashes of the lines read, until finish
    bool finished_ = false;
};

// The tokens of an address (small letters) as hashes, each once.
std::vector<uint64_t> addressTokens(std::string_view lowerUrl);

}  // namespace kestrel::filters
