#include "pages/site_host.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(SiteHost, WhatFollowsTheSchemeUpToThePath) {
    const struct {
        const char* address;
        const char* host;
    } cases[] = {
        {"http://www.example.test/", "www.example.test"},
        {"http://127.0.0.1:18080/publisher/", "127.0.0.1:18080"},
        {"https://a.test", "a.test"},
        {"a.test/path", "a.test"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(siteHost(c.address), c.host) << c.address;
}

}  // namespace
}  // namespace kestrel
