// Why a transfer failed, beside the empty result that the plain APIs give: what the program
// shows the user in place of a grid, a synopsis or an episode list that never came. Every result
// of this folder carries one.
#pragma once

#include <string>

namespace kestrel {

enum class FailureKind {
    None,
    Refused,     // nothing listens at the address, or the network cannot reach it
    NoSuchHost,  // the host name (or the proxy's) does not resolve
    TimedOut,    // connecting or the exchange took longer than allowed
    // The server answered with a status of 400 or above; for a line check, any final status
    // other than 2xx, or a 2xx answer without a body.
    HttpError,
    NotWeb,  // a redirect to an address that is not http or https
    // https: the server's certificate is expired, for another host, or from an authority
    // that is trusted neither by the system nor by the user
    BadCertificate,
    Other,  // anything else: a broken connection, TLS, a body over the cap, a stop
};

struct FetchFailure {
    FailureKind kind = FailureKind::None;
    std::string server{};  // the host the transfer talked to, with ":port" when the address has
                           // one; empty for no failure
    long httpStatus = 0;   // the last response's status, 0 when none came
    explicit operator bool() const { return kind != FailureKind::None; }
};

// A few GBK words for the user, naming the server or the status, e.g. "无法连接 127.0.0.1:18080",
// "服务器错误 500" or "证书无效 127.0.0.1:18443"; empty for no failure.
std::string failureWords(const FetchFailure& failure);

}  // namespace kestrel
