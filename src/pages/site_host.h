// The host part of an address, as the about window names the publisher's site.
#pragma once

#include <string>
#include <string_view>

namespace kestrel {

// What follows "://" (or the whole address without it) up to the next "/".
std::string siteHost(std::string_view address);

}  // namespace kestrel
