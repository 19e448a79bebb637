// The certificate authorities that every transfer trusts: the system's store, as libcurl finds
// it, and the authorities of a file the user adds (a company's own, or a test's).
#pragma once

#include <memory>
#include <string>

namespace kestrel {

// Adds the PEM certificates of the file to what every later transfer trusts, beside the
// system's store; the empty path trusts the system's store alone again. False, with nothing
// changed, when the file cannot be read or holds no certificate.
bool trustAddedAuthorities(const std::string& pemFile);

namespace net_detail {

// The whole bundle that transfers verify peers against (the system's store followed by the
// added file), or null when nothing is added and libcurl's own default serves.
std::shared_ptr<const std::string> trustedBundle();

}  // namespace net_detail

}  // namespace kestrel
