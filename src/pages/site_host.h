// The host part of an address, as the about window names the publisher's site.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// The host of the address, with its port where it names one; an address without a scheme is
// read as http. Empty for what is no address.
std::string siteHost(std::string_view address);

}  // namespace kestrel
