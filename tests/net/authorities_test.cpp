// The authorities every transfer trusts: a file the user adds extends the system's store for
// the downloads, and what is wrong with a server's certificate is never trusted, added
// authority or not. Real TLS: a test authority and nghttpx before a loopback server.
#include "net/authorities.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "net/fetch.h"
#include "net/fetch_failure.h"
#include "tests/support/loopback_server.h"
#include "tests/support/tls_front.h"
#include "text/codepage.h"

namespace kestrel::test {
namespace {

class AuthoritiesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(authority.ok()) << authority.problem();
        ASSERT_FALSE(nghttpxPath().empty()) << "nghttpx (nghttp2-proxy) is not installed";
        server.http().Get("/page", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("served", "text/plain");
        });
        server.start();
    }
    void TearDown() override { trustAddedAuthorities({}); }

    TestAuthority authority;
    LoopbackServer server;
};

TEST_F(AuthoritiesTest, AFileThatHoldsNoCertificateIsRefusedAndChangesNothing) {
    const std::string notPem = authority.directory() + "/not-a-bundle.txt";
    std::ofstream(notPem) << "no certificate here\n";
    // Without a writer, opening it for reading would wait until one came.
    const std::string fifo = authority.directory() + "/fifo.pem";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {notPem, authority.directory() + "/missing.pem", fifo}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(trustAddedAuthorities(authority.bundleFile()));
        auto trusting =
            std::async(std::launch::async, [file] { return trustAddedAuthorities(file); });
        const bool returned =
            trusting.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!returned) {
            // Opening the FIFO's other end lets a blocked reader go.
            const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        EXPECT_TRUE(returned) << "the reader waited on " << file;
        EXPECT_FALSE(trusting.get());
        // What was trusted before is trusted still.
        TlsFront front(authority, TlsFrontOptions{.backendPort = server.port()});
        ASSERT_GT(front.port(), 0) << front.errorLog();
        EXPECT_EQ(fetchPage(front.baseUrl() + "/page"), "served");
    }
}

TEST_F(AuthoritiesTest, OnlyASoundCertificateOfAnAddedAuthorityIsTrusted) {
    const struct {
        const char* name;
        ServerCertificate certificate;
        bool added;
        bool trusted;
    } cases[] = {
        {"added authority", ServerCertificate::Good, true, true},
        {"unknown authority", ServerCertificate::Good, false, false},
        {"expired", ServerCertificate::Expired, true, false},
        {"wrong host", ServerCertificate::WrongHost, true, false},
        {"self-signed", ServerCertificate::SelfSigned, true, false},
    };
    // The bundle goes to a file that libcurl parses once; where none can be made, it is handed
    // over from memory.
    const struct {
        const char* name;
        net_detail::BundleForm form;
    } forms[] = {{"bundle in a file", net_detail::BundleForm::File},
                 {"bundle in memory", net_detail::BundleForm::Memory}};
    for (const auto& [name, form] : forms) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + ", " + c.name);
            ASSERT_TRUE(net_detail::trustAddedAuthorities(
                c.added ? authority.bundleFile() : std::string(), form));
            if (c.added) {
                const auto trusted = net_detail::trustedBundle();
                ASSERT_TRUE(trusted);
                EXPECT_EQ(trusted->file.empty(), form == net_detail::BundleForm::Memory);
            }
            TlsFront front(authority, TlsFrontOptions{.backendPort = server.port(),
                                                      .certificate = c.certificate});
            ASSERT_GT(front.port(), 0) << front.errorLog();
            const PageResult result = fetchPageResult(front.baseUrl() + "/page");
            if (c.trusted) {
                EXPECT_EQ(result.body, "served");
                EXPECT_FALSE(result.failure);
            } else {
                EXPECT_TRUE(result.body.empty());
                EXPECT_EQ(result.failure.kind, FailureKind::BadCertificate);
                EXPECT_EQ(failureWords(result.failure),
                          utf8ToGbk("证书无效 127.0.0.1:" + std::to_string(front.port())));
            }
        }
    }
}

}  // namespace
}  // namespace kestrel::test
