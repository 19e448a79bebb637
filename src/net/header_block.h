// The request header block that httpRequest sends and the reading of the response header block.
// Pure functions: no network.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

// The caller's lines followed by each default line whose searched name is absent from the block
// built so far. The Cookie line is added only for a supplied, non-empty cookie text.
std::string buildRequestHeaderBlock(std::string_view extraHeaders, const std::string* cookies);

// The lines to send, in order, each "Name: value" without a line break. A later line of the same
// name (ASCII case ignored) replaces an earlier one in its place; a later line with an empty value
// removes it. nullopt when a non-empty line has no name.
std::optional<std::vector<std::string>> requestHeaderLines(std::string_view headerBlock);

// Every spelling of "Set-Cookie", in any mix of letter cases, written as "Set-Cookie".
std::string normaliseSetCookie(std::string_view headers);

// The status line from its 10th character: "HTTP/1.1 200 OK" gives "200 OK".
std::string statusFromHeaders(std::string_view headers);

struct ResponseHeaderInfo {
    std::string headers;  // normalised Set-Cookie spelling
    std::string status;
    std::string returnedCookies;                  // first name=value of each cookie line, "; "
    std::optional<std::string> redirectLocation;  // the last Location line, if any
};

ResponseHeaderInfo readResponseHeaderBlock(std::string_view rawHeaders);

}  // namespace kestrel
