/*
 * Cuts web addresses down to the parts that filters compare, by plain text searches. hostOf and
 * siteOf return views into the caller's text, so a result is valid only as long as that text. No
 * function here changes letter case, so the caller lowers first.
 */
#include "filters/address.h"

#include <array>

namespace kestrel::filters {

std::string_view hostOf(std::string_view address) {
    const size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return {};
    size_t begin = scheme + 3;
    size_t end = address.find_first_of("/?#", begin);
    if (end == std::string_view::npos) end = address.size();
    std::string_view authority = address.substr(begin, end - begin);
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    // Must come before the port search, as an IPv6 address has colons of its own: "[::1]:8080"
    // gives "::1".
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        return close == std::string_view::npos ? authority.substr(1)
                                               : authority.substr(1, close - 1);
    }
    const size_t colon = authority.find(':');
    return colon == std::string_view::npos ? authority : authority.substr(0, colon);
}

namespace {

// Expects a host without its port, since any colon counts as IPv6. Digits and dots are not checked
// further.
bool isIpAddress(std::string_view host) {
    if (host.find(':') != std::string_view::npos) return true;  // IPv6
    if (host.empty()) return false;
    for (char c : host) {
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    }
    return true;
}

// Second-level labels under which country codes register names ("co.uk", "com.cn").
bool isGenericSecondLevel(std::string_view label) {
    static constexpr std::array<std::string_view, 9> kLabels{"co",  "com", "net", "org", "gov",
                                                             "edu", "ac",  "or",  "ne"};
    for (std::string_view l : kLabels) {
        if (label == l) return true;
    }
    return false;
}

}  // namespace

std::string_view siteOf(std::string_view host) {
    while (!host.empty() && host.back() == '.') host.remove_suffix(1);
    if (isIpAddress(host)) return host;
    const size_t last = host.rfind('.');
    if (last == std::string_view::npos || last == 0) return host;
    const size_t second = host.rfind('.', last - 1);
    if (second == std::string_view::npos) return host;
    const std::string_view tld = host.substr(last + 1);
    const std::string_view sld = host.substr(second + 1, last - second - 1);
    // "news.example.co.uk" has "co" before "uk", so one more label is kept: "example.co.uk".
    if (tld.size() == 2 && isGenericSecondLevel(sld)) {
        // With second at 0, second - 1 would wrap round and search the whole host.
        const size_t third = second == 0 ? std::string_view::npos : host.rfind('.', second - 1);
        return third == std::string_view::npos ? host : host.substr(third + 1);
    }
    return host.substr(second + 1);
}

bool isUnderDomain(std::string_view host, std::string_view domain) {
    if (domain.empty() || host.size() < domain.size()) return false;
    if (!host.ends_with(domain)) return false;
    // Equal lengths are tested first, so the index cannot drop below zero. For "badexample.com"
    // under "example.com" it is 2, a 'd' and not a dot.
    return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

}  // namespace kestrel::filters
