/*
 * Makes a short-lived certificate authority by running openssl, and puts nghttpx as a child
 * process before a plain backend. Both programs go through spawn: each openssl step is waited for
 * at once, while nghttpx runs until its TlsFront goes. A TlsFront takes its key and certificate
 * from a TestAuthority and logs into that authority's folder, so the authority must live as long
 * as the logs are read. Failures are kept as state, not thrown: a text in problem_, or a port_
 * still at -1.
 */
#include "tests/support/tls_front.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "loopback/socket.h"
#include "tests/support/wait_until.h"

namespace kestrel::test {

namespace {

// The stem is shared by a certificate's .pem, .key and .csr files, so each certificate needs a
// different one.
const char* fileStem(ServerCertificate which) {
    switch (which) {
        case ServerCertificate::Good:
            return "good";
        case ServerCertificate::Expired:
            return "expired";
        case ServerCertificate::WrongHost:
            return "wrong-host";
        case ServerCertificate::SelfSigned:
            return "self-signed";
    }
    return "good";
}

bool writeWhole(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Starts a program with its output going to outputFile (or nowhere); -1 when it cannot start.
// The child is ended with this process, however this one ends: a test that dies leaves no
// server behind.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& outputFile) {
    // argv borrows the characters of arguments and ends in the null that execvp requires. It is
    // built before the fork, since allocating memory in the child could deadlock if another thread
    // held the allocator's lock.
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out = outputFile.empty() ? std::string("/dev/null") : outputFile;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    // Returns the child's id to the parent, or -1 when fork failed. A program that cannot be
    // executed still yields an id; its child ends with status 127.
    if (pid != 0) return pid;
    // The child: only calls that are safe after fork, then the program.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl. One that died before it shows
    // here as a changed parent id.
    if (getppid() != parent) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    // Appending keeps earlier output: the openssl steps share one file, and nghttpx's error log is
    // this file too.
    const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (in < 0 || log < 0 || dup2(in, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Retries when a signal interrupts the wait. A child ended by a signal gives -1, so a result of 0
// means a normal, successful end.
int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr const char* kCurve = "ec_paramgen_curve:prime256v1";

}  // namespace

TestAuthority::TestAuthority() {
    if (!folder_.ok()) {
        problem_ = "no directory for the certificates";
        return;
    }
    dir_ = folder_.path();
    const std::string names = "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    const std::string server = "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    if (!writeWhole(dir_ + "/names.cnf", names + server) ||
        !writeWhole(dir_ + "/other-names.cnf", "subjectAltName=DNS:other.invalid\n" + server)) {
        problem_ = "cannot write the extension files";
        return;
    }
    const std::string ca = bundleFile();
    const std::string caKey = dir_ + "/authority.key";
    // The authority: its own key, a certificate that may sign others and nothing else.
    if (!openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", kCurve, "-nodes", "-keyout", caKey,
                  "-out", ca, "-days", "2", "-subj", "/CN=kestrel test authority", "-addext",
                  "basicConstraints=critical,CA:TRUE", "-addext",
                  "keyUsage=critical,keyCertSign,cRLSign"})) {
        return;
    }
    // Makes a key and a signing request, then has the authority sign it; && skips the signing when
    // the request failed. The host names come from the extensions file, not from the request.
    const auto signedBy = [&](ServerCertificate which, const std::string& subject,
                              const std::string& extensions, const char* days) {
        const std::string request = dir_ + "/" + fileStem(which) + ".csr";
        return openssl({"req", "-newkey", "ec", "-pkeyopt", kCurve, "-nodes", "-keyout",
                        keyFile(which), "-out", request, "-subj", subject}) &&
               openssl({"x509", "-req", "-in", request, "-CA", ca, "-CAkey", caKey,
                        "-CAcreateserial", "-days", days, "-out", certificateFile(which),
                        "-extfile", extensions});
    };
    // A negative number of days ends the validity before it begins: over at once.
    if (!signedBy(ServerCertificate::Good, "/CN=127.0.0.1", dir_ + "/names.cnf", "2") ||
        !signedBy(ServerCertificate::Expired, "/CN=127.0.0.1", dir_ + "/names.cnf", "-1") ||
        !signedBy(ServerCertificate::WrongHost, "/CN=other.invalid", dir_ + "/other-names.cnf",
                  "2")) {
        return;
    }
    // Signed with its own key instead of caKey, so the bundle does not vouch for it. The result is
    // not looked at because openssl() has already set problem_ on failure.
    openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", kCurve, "-nodes", "-keyout",
             keyFile(ServerCertificate::SelfSigned), "-out",
             certificateFile(ServerCertificate::SelfSigned), "-days", "2", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
}

std::string TestAuthority::certificateFile(ServerCertificate which) const {
    return dir_ + "/" + fileStem(which) + ".pem";
}

std::string TestAuthority::keyFile(ServerCertificate which) const {
    return dir_ + "/" + fileStem(which) + ".key";
}

bool TestAuthority::openssl(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"openssl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const std::string output = dir_ + "/openssl.out";
    const pid_t pid = spawn(command, output);
    if (pid < 0) {
        problem_ = "openssl cannot be started";
        return false;
    }
    // A missing openssl ends up here with status 127; the branch above is for a failed fork. The
    // output may begin with messages of earlier steps.
    if (waitFor(pid) != 0) {
        problem_ = "openssl " + arguments.front() + " failed: " + readWholeFile(output);
        return false;
    }
    return true;
}

// Listening lets the system choose the port. Only its number is returned, so nothing reserves it
// for the caller.
int freeLoopbackPort() {
    const Socket listening = listenOnLoopback();
    return listening ? localPort(listening.get()) : -1;
}

std::string nghttpxPath() {
    std::string path = "/usr/sbin:/usr/local/sbin:/sbin";
    // PATH is searched first; the sbin folders follow because an ordinary user's PATH often lacks
    // them.
    if (const char* env = std::getenv("PATH")) path = std::string(env) + ":" + path;
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/nghttpx";
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

TlsFront::TlsFront(const TestAuthority& authority, TlsFrontOptions options) {
    const std::string program = nghttpxPath();
    if (!authority.ok() || program.empty()) return;
    // A port chosen here may be taken by another program before nghttpx binds it: nghttpx then
    // ends, and another free port is tried. A port the caller chose is tried once.
    for (int attempt = 0; attempt < (options.port > 0 ? 1 : 5) && port_ < 0; ++attempt) {
        start(program, authority, options, options.port > 0 ? options.port : freeLoopbackPort());
    }
}

void TlsFront::start(const std::string& program, const TestAuthority& authority,
                     const TlsFrontOptions& options, int port) {
    if (port <= 0) return;
    const std::string stem = authority.directory() + "/front-" + std::to_string(port);
    accessLog_ = stem + ".access.log";
    errorLog_ = stem + ".error.log";
    std::vector<std::string> command{
        program,
        // No configuration file of the machine's.
        "--conf=/dev/null",
        "--single-process",
        "--workers=1",
        "--frontend=127.0.0.1," + std::to_string(port),
        "--backend=127.0.0.1," + std::to_string(options.backendPort),
        "--no-ocsp",
        // Requests reach the server as the client sent them.
        "--no-via",
        "--accesslog-file=" + accessLog_,
        "--accesslog-format=$remote_port $alpn $tls_session_reused $status $path",
        "--errorlog-file=" + errorLog_,
        // As patient as the slowest pages of the tests' servers.
        "--backend-read-timeout=5m",
        "--frontend-read-timeout=5m",
        "--backend-keep-alive-timeout=5m",
    };
    if (!options.http2) command.push_back("--npn-list=http/1.1");
    // nghttpx takes the private key first, then the certificate.
    command.push_back(authority.keyFile(options.certificate));
    command.push_back(authority.certificateFile(options.certificate));
    pid_ = spawn(command, errorLog_);
    if (pid_ < 0) return;
    // Listening by nghttpx's own word: a connection alone could reach another program that took
    // the port, whose answers are no TLS (the browser's handshake then fails).
    const std::string listening = "Listening on 127.0.0.1:" + std::to_string(port) + ",";
    const bool settled = waitUntil(
        "nghttpx to listen",
        [&] {
            // WNOHANG asks without blocking. A match means that nghttpx has ended and is reaped,
            // so pid_ is cleared: the system may reuse the number, and the destructor must not
            // signal a stranger.
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            // The comma closes the number: without it, port 4012 would also match a line about
            // 40123.
            return readWholeFile(errorLog_).find(listening) != std::string::npos &&
                   static_cast<bool>(connectTo("127.0.0.1", port));
        },
        std::chrono::seconds(20));
    // Success needs a settled wait and a live process. After an early end pid_ is -1 and neither
    // branch runs; after a timeout the process is killed and reaped, which frees pid_ for the next
    // attempt.
    if (settled && pid_ > 0) {
        port_ = port;
    } else if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitFor(pid_);
        pid_ = -1;
    }
}

TlsFront::~TlsFront() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // nghttpx ends its connections gracefully; a stuck one must not hold the test.
    const bool ended = waitUntil(
        "nghttpx to end", [this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; },
        std::chrono::seconds(5));
    // A successful wait has already reaped the process, so only one that is still running is
    // killed.
    if (!ended) {
        kill(pid_, SIGKILL);
        waitFor(pid_);
    }
}

std::string TlsFront::baseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<FrontRequest> TlsFront::requests() const {
    std::vector<FrontRequest> out;
    std::istringstream lines(readWholeFile(accessLog_));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        FrontRequest r;
        std::string reused;
        // The order is that of --accesslog-format: "51234 h2 r 200 /a?b=1" gives client port
        // 51234, h2, a resumed session, status 200 and the path with its query. A line that lacks
        // a field is left out.
        if (fields >> r.clientPort >> r.protocol >> reused >> r.status >> r.path) {
            r.sessionResumed = reused == "r";
            out.push_back(std::move(r));
        }
    }
    return out;
}

std::string TlsFront::errorLog() const { return readWholeFile(errorLog_); }

}  // namespace kestrel::test
