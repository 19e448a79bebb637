#include "pages/site_host.h"

#include <gtest/gtest.h>

namespace kestrel::test {
namespace {

TEST(SiteHost, TheHostAndPortOfTheAddress) {
    const struct {
        const char* address;
        const char* host;
    } cases[] = {
        {"http://www.example.test/", "www.example.test"},
        {"http://127.0.0.1:18080/publisher/", "127.0.0.1:18080"},
        {"https://a.test", "a.test"},
        {"a.test/path", "a.test"},
        {"http://a.test?from=about", "a.test"},         // a query straight after the host
        {"http://reader@a.test:8080/", "a.test:8080"},  // the user is no part of the host
        {"http://", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(siteHost(c.address), c.host) << c.address;
}

}  // namespace
}  // namespace kestrel::test
