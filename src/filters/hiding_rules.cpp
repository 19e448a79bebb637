#include "filters/hiding_rules.h"

#include <algorithm>
#include <array>
#include <string>

#include "filters/address.h"

namespace kestrel::filters {

namespace {

constexpr size_t npos = std::string_view::npos;

// The extended selectors of Adblock Plus and uBlock, and the CSS the engine (Chromium 102)
// does not have yet: a rule holding one would hide nothing or, read as plain CSS, the wrong
// elements.
constexpr std::array<std::string_view, 21> kUnknownSelectorParts{{
    ":has-text(",   ":-abp-",         ":contains(",        ":xpath(",        ":upward(", ":remove(",
    ":style(",      ":matches-",      ":min-text-length(", ":watch-attr(",   ":others(", ":if(",
    ":if-not(",     ":nth-ancestor(", ":remove-attr(",     ":remove-class(", ":has(",    ":shadow(",
    ":properties(", ":-webkit-any(",  ":spath(",
}};

bool plainSelector(std::string_view selector) {
    if (selector.empty() || selector.starts_with("+js(") || selector.starts_with('^')) return false;
    for (char c : selector) {
        const auto u = static_cast<unsigned char>(c);
        // A brace or a comment would end the rule and write CSS of the list's own.
        if (u < 0x20 || u == 0x7f || c == '{' || c == '}' || c == '\\') return false;
    }
    if (selector.find("/*") != npos) return false;
    // A rule starts where the one before ends, so a selector that reads as an at-rule there
    // ("@import url(...);a", after spaces or the "<!--" and "-->" that style sheets skip) would
    // load a style sheet of the list's own.
    const size_t first = selector.find_first_not_of(" \t");
    if (first == npos || selector[first] == '@' || selector.find("<!--") != npos ||
        selector.find("-->") != npos) {
        return false;
    }
    // An open string or bracket runs on into the rules after it and takes them with it.
    std::string closers;
    char quote = 0;
    for (char c : selector) {
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[' || c == '(') {
            closers.push_back(c == '[' ? ']' : ')');
        } else if (c == ']' || c == ')') {
            if (closers.empty() || closers.back() != c) return false;
            closers.pop_back();
        }
    }
    if (quote != 0 || !closers.empty()) return false;
    for (std::string_view part : kUnknownSelectorParts) {
        if (selector.find(part) != npos) return false;
    }
    return true;
}

}  // namespace

HidingMarker findHidingMarker(std::string_view line) {
    static constexpr std::array<std::string_view, 9> kMarkers{
        {"#@$?#", "#@?#", "#@$#", "#@%#", "#$?#", "#@#", "#?#", "#$#", "#%#"}};
    for (size_t at = line.find('#'); at != npos; at = line.find('#', at + 1)) {
        if (line.substr(at).starts_with("##")) return {at, 2};
        for (std::string_view m : kMarkers) {
            if (line.substr(at).starts_with(m)) return {at, m.size()};
        }
    }
    return {};
}

ParsedHidingRule parseHidingRule(std::string_view domains, std::string_view marker,
                                 std::string_view selector) {
    ParsedHidingRule out;
    if (marker != "##" && marker != "#@#") {
        out.skipReason = "extended hiding";
        return out;
    }
    if (!plainSelector(selector)) {
        out.skipReason = "selector";
        return out;
    }
    HidingRule rule;
    rule.exception = marker == "#@#";
    rule.selector = std::string(selector);
    if (!parseDomainList(domains, ',', rule.domains)) {
        out.skipReason = "domain";
        return out;
    }
    out.rule = std::move(rule);
    return out;
}

void HidingRules::add(HidingRule rule) {
    if (rule.domains.empty()) {
        if (rule.exception) {
            genericExceptions_.insert(std::move(rule.selector));
        } else {
            generic_.push_back(std::move(rule.selector));
        }
        return;
    }
    const auto id = static_cast<uint32_t>(specific_.size());
    bool named = false;
    for (const DomainName& d : rule.domains) {
        if (d.negated) continue;
        auto& ids = byDomain_[d.name];
        if (ids.empty() || ids.back() != id) ids.push_back(id);
        named = true;
    }
    if (!named) negatedOnly_.push_back(id);
    specific_.push_back(std::move(rule));
}

namespace {

void appendRule(std::string& sheet, std::string_view selector) {
    sheet.append(selector);
    sheet.append("{display:none!important}\n");
}

}  // namespace

void HidingRules::finish() {
    std::sort(generic_.begin(), generic_.end());
    generic_.erase(std::unique(generic_.begin(), generic_.end()), generic_.end());
    genericSheet_.clear();
    for (const std::string& s : generic_) {
        if (!genericExceptions_.contains(s)) appendRule(genericSheet_, s);
    }
}

std::string HidingRules::styleSheet(std::string_view host, bool genericToo) const {
    // The rules that name host or a domain above it, and those for every site but some.
    std::vector<uint32_t> ids(negatedOnly_);
    for (std::string_view h = host; !h.empty();) {
        if (auto it = byDomain_.find(std::string(h)); it != byDomain_.end()) {
            ids.insert(ids.end(), it->second.begin(), it->second.end());
        }
        const size_t dot = h.find('.');
        h = dot == npos ? std::string_view() : h.substr(dot + 1);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::unordered_set<std::string_view> excepted;
    std::vector<std::string_view> hidden;
    for (uint32_t id : ids) {
        const HidingRule& r = specific_[id];
        if (!domainsApply(r.domains, host)) continue;
        if (r.exception) {
            excepted.insert(r.selector);
        } else {
            hidden.push_back(r.selector);
        }
    }
    std::string sheet;
    if (genericToo) {
        if (excepted.empty()) {
            sheet = genericSheet_;
        } else {
            for (const std::string& s : generic_) {
                if (!genericExceptions_.contains(s) && !excepted.contains(s)) appendRule(sheet, s);
            }
        }
    }
    for (std::string_view s : hidden) {
        if (!excepted.contains(s) && !genericExceptions_.contains(std::string(s)))
            appendRule(sheet, s);
    }
    return sheet;
}

}  // namespace kestrel::filters
