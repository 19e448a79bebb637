// Element hiding: "##selector" for every page, "a.com,~b.a.com##selector" for some, "#@#"
// exceptions, gathered into the one style sheet a page gets. Selectors are kept only where they
// are plain CSS that the browser engine reads: one rule per selector, so a selector the engine
// still refuses costs only its own rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "filters/network_filter.h"

namespace kestrel::filters {

struct HidingRule {
    std::string selector;
    std::vector<DomainName> domains;  // empty: every page
    bool exception = false;
};

// The rule a hiding line gives, or the reason it is skipped; the line holds a hiding marker.
struct ParsedHidingRule {
    std::optional<HidingRule> rule;
    const char* skipReason = nullptr;
};
ParsedHidingRule parseHidingRule(std::string_view domains, std::string_view marker,
                                 std::string_view selector);

// Where a line's hiding marker is ("##", "#@#", and the extended ones that are skipped: "#?#",
// "#$#", "#%#" with or without "@"), and how long it is; npos when the line is a network filter.
struct HidingMarker {
    size_t at = std::string_view::npos;
    size_t length = 0;
};
HidingMarker findHidingMarker(std::string_view line);

class HidingRules {
  public:
    void add(HidingRule rule);
    // Builds the shared part of every page's sheet; after the last add.
    void finish();
    // The style sheet for a page on host (small letters): every rule for all pages unless
    // genericToo is false, and every rule naming host or a domain above it, less the exceptions
    // that apply to it.
    std::string styleSheet(std::string_view host, bool genericToo) const;
    size_t size() const { return generic_.size() + genericExceptions_.size() + specific_.size(); }

  private:
    std::vector<std::string> generic_;
    std::unordered_set<std::string> genericExceptions_;
    // Rules and exceptions that name domains, found through each name that is not negated; those
    // with negated names only are tried on every page.
    std::vector<HidingRule> specific_;
    std::unordered_map<std::string, std::vector<uint32_t>> byDomain_;
    std::vector<uint32_t> negatedOnly_;
    std::string genericSheet_;
};

}  // namespace kestrel::filters
