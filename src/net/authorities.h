// The certificate authorities that every transfer trusts: the system's store, as libcurl finds
// it, and the authorities of a file the user adds (a company's own, or a test's).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace kestrel {

// The most a file of authorities may hold: a bundle is a few hundred kilobytes at most; a
// larger file is no certificate file.
inline constexpr std::size_t kMaxAuthorityFileBytes = 16u << 20;

// Adds the PEM certificates of the file to what every later transfer trusts, beside the
// system's store; the empty path trusts the system's store alone again. False, with nothing
// changed, when the file cannot be read or holds no certificate.
bool trustAddedAuthorities(const std::string& pemFile);

namespace net_detail {

// The whole bundle that transfers verify peers against once authorities are added: the system's
// store followed by the added file. It is written to a file of its own, in memory, which libcurl
// parses once and keeps; `pem` holds it instead only when that file could not be made.
struct TrustedBundle {
    std::string file;
    std::string pem;
    bool holdsSystemStore = false;  // the system's store was read as a file into it
};

// How the bundle reaches libcurl: by its file, parsed once per transfer loop, or as the bytes
// themselves, parsed for every new connection (where no file can be made).
enum class BundleForm { File, Memory };
bool trustAddedAuthorities(const std::string& pemFile, BundleForm form);

// Null when nothing is added and libcurl's own default serves.
std::shared_ptr<const TrustedBundle> trustedBundle();

}  // namespace net_detail

}  // namespace kestrel
