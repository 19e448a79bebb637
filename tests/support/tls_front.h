// HTTPS and HTTP/2 before a plain loopback server: a certificate authority and server
// certificates made for the run with the openssl command line, and Debian's nghttpx as the TLS
// front, whose access log tells which client connection carried each request. Links no Qt.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace kestrel::test {

// The server certificates an authority hands out, the good one and the faulty ones.
enum class ServerCertificate {
    Good,        // for 127.0.0.1 and localhost, signed by the authority, valid now
    Expired,     // the same names and signer, its validity over
    WrongHost,   // signed by the authority, for another host name only
    SelfSigned,  // for 127.0.0.1, signed by nobody the program trusts
};

// A test authority and its server certificates, in a directory of their own that goes with the
// object.
class TestAuthority {
  public:
    TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    // False when openssl is missing or refused a step; what it said is in problem().
    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // The authority's certificate (PEM): the bundle the program is given.
    std::string bundleFile() const { return dir_ + "/authority.pem"; }
    std::string certificateFile(ServerCertificate which) const;
    std::string keyFile(ServerCertificate which) const;
    const std::string& directory() const { return dir_; }

  private:
    bool openssl(const std::vector<std::string>& arguments);

    ScratchFolder folder_{"kestrel-authority"};
    std::string dir_;  // the folder's path
    std::string problem_;
};

struct TlsFrontOptions {
    int backendPort = 0;  // the plain server on 127.0.0.1
    int port = 0;         // the front's own port on 127.0.0.1; 0 picks a free one
    ServerCertificate certificate = ServerCertificate::Good;
    bool http2 = true;  // false: HTTP/1.1 only, as a server that offers no h2
};

// One request as the front logged it.
struct FrontRequest {
    int clientPort = 0;    // the client connection's own port: one per connection
    std::string protocol;  // "h2" or "http/1.1"
    bool sessionResumed = false;
    std::string path;  // with the query
    int status = 0;
};

// nghttpx on 127.0.0.1 with a certificate of the authority's. Ended (and waited for) when it
// goes.
class TlsFront {
  public:
    TlsFront(const TestAuthority& authority, TlsFrontOptions options);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    // The port it listens on, or -1 when it could not be started (also when the port asked for
    // was another program's).
    int port() const { return port_; }
    // "https://127.0.0.1:PORT"
    std::string baseUrl() const;
    // Every request it has logged, in the order they ended.
    std::vector<FrontRequest> requests() const;
    // What the front wrote about its own work (its error log), for a failure's message.
    std::string errorLog() const;

  private:
    // Runs nghttpx on the port; port_ is set once it listens there.
    void start(const std::string& program, const TestAuthority& authority,
               const TlsFrontOptions& options, int port);

    pid_t pid_ = -1;
    int port_ = -1;
    std::string accessLog_;
    std::string errorLog_;
};

// A free port on 127.0.0.1, for a server that cannot be asked which one it took.
int freeLoopbackPort();
// The nghttpx program, or the empty text when it is not installed.
std::string nghttpxPath();

}  // namespace kestrel::test
