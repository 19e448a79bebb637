// A portal started in-process for one test suite, and plain HTTP helpers around it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "sample-portal/portal.h"

namespace kestrel::test {

class PortalTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        portal_ = new SamplePortal();
        ASSERT_GT(portal_->start(0), 0);
    }
    static void TearDownTestSuite() {
        delete portal_;
        portal_ = nullptr;
    }
    void TearDown() override { portal_->clearFailures(); }

    static std::unique_ptr<httplib::Client> client(int timeoutSeconds = 10) {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", portal_->port());
        c->set_read_timeout(timeoutSeconds, 0);
        c->set_connection_timeout(timeoutSeconds, 0);
        return c;
    }
    // The body of a GET that must succeed with status 200.
    static std::string get(const std::string& target, const httplib::Headers& headers = {}) {
        auto res = client()->Get(target, headers);
        if (!res) {
            ADD_FAILURE() << "no answer for " << target;
            return {};
        }
        EXPECT_EQ(res->status, 200) << target;
        return res->body;
    }
    // A GET of an absolute address that the portal put into a page.
    static httplib::Result getUrl(const std::string& url) {
        const std::string base = portal_->baseUrl();
        EXPECT_EQ(url.rfind(base, 0), 0u) << url;
        return client()->Get(url.substr(base.size()));
    }

    static inline SamplePortal* portal_ = nullptr;
};

}  // namespace kestrel::test
