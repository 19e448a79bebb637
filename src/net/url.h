// Addresses taken apart by libcurl's URL parser, the one place where the Qt-free layers split an
// address; the widget pack uses QUrl.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

struct UrlParts {
    std::string scheme;  // in small letters
    std::string host;
    std::string port;  // as written; empty when the address names none
    std::string path;  // "/" at least
    std::string query;
};

struct UrlSplitOptions {
    // An address without a scheme is read as http (as "a.test/path").
    bool guessScheme = false;
    // The scheme's port (80, 443) when the address names none, so that one server has one key.
    bool defaultPort = false;
};

// The parts of an absolute address; nothing when curl does not take it as one.
std::optional<UrlParts> splitUrl(std::string_view url, UrlSplitOptions options = {});

// "host", or "host:port" when the parts name a port: how messages and keys name a server.
std::string hostAndPort(const UrlParts& parts);

}  // namespace kestrel
