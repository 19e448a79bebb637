// The parts of a web address that filters look at: its host, the site it belongs to, and the
// tokens a filter is indexed by. Addresses are ASCII as the browser engine hands them over
// (percent-encoded, punycode hosts); anything else is taken byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/ascii.h"

namespace kestrel::filters {

// The host of an absolute address, in the case it is written in, without user, port or
// brackets; empty when the address has no "scheme://" authority.
std::string_view hostOf(std::string_view address);

// The part of a host that one owner registers: "news.example.co.uk" gives "example.co.uk",
// "a.b.example.com" gives "example.com". An IP address is its own site. The public suffix rule is
// the common one (the last two labels, three under a two-letter country code whose second label
// is a generic one such as "co" or "com"); hosts are compared in small letters.
std::string_view siteOf(std::string_view host);

// Whether host is domain or one of its subdomains ("ads.example.com" is under "example.com",
// "badexample.com" is not). Both in small letters.
bool isUnderDomain(std::string_view host, std::string_view domain);

// The characters of a token: an index key is a whole run of them in the address.
inline bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%';
}

// Calls each(begin, end) for every maximal run of token characters in text.
template <class Each>
void forEachToken(std::string_view text, const Each& each) {
    size_t i = 0;
    while (i < text.size()) {
        if (!isTokenChar(text[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && isTokenChar(text[j])) ++j;
        each(i, j);
        i = j;
    }
}

// One hash for every token, in the index and in the address alike (FNV-1a).
inline uint64_t tokenHash(std::string_view token) {
    uint64_t h = 1469598103934665603ull;
    for (char c : token) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// ASCII letters in small letters; every other byte as it is.
inline std::string lowered(std::string_view text) { return asciiLowered(std::string(text)); }

}  // namespace kestrel::filters
