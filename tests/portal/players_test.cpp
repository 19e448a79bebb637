// The clips are served as a file server serves them, ranges included (a browser's player seeks
// through them), and the player pages are played as lines of their own publisher's page.
#include "sample-portal/players.h"

#include <gtest/gtest.h>

#include "portal_fixture.h"
#include "text/extract.h"

namespace kestrel::test {
namespace {

class PortalPlayers : public PortalTest {};

TEST_F(PortalPlayers, ClipsAreMp4FilesWithTheirIndexWhereEachPlayerWantsIt) {
    const std::string plain = get(std::string("/media/") + kEpisodeClip);
    const std::string fragmented = get(std::string("/media/") + kFragmentedClip);
    const std::string advert = get(std::string("/media/") + kAdvertClip);
    for (const std::string* clip : {&plain, &fragmented, &advert}) {
        ASSERT_GT(clip->size(), 1000u);
        EXPECT_EQ(clip->substr(4, 4), "ftyp");
    }
    // A plain file starts playing before it is whole only with its index in front.
    EXPECT_LT(plain.find("moov"), plain.find("mdat"));
    // Media Source Extensions take fragments: an index without samples, then fragments.
    EXPECT_NE(fragmented.find("moof"), std::string::npos);
    EXPECT_NE(fragmented.find("mvex"), std::string::npos);
    EXPECT_GT(plain.size(), 10 * advert.size()) << "the episode is ten times the advertisement";
    EXPECT_EQ(client()->Get("/media/nothing.mp4")->status, 404);
}

TEST_F(PortalPlayers, RangesAnswerWithTheirBytesAndTheirPlaceInTheFile) {
    const std::string target = std::string("/media/") + kEpisodeClip;
    const std::string whole = get(target);
    const size_t size = whole.size();
    struct Case {
        std::string range;
        int status;
        size_t from, to;  // inclusive; unused for 416
    };
    const Case cases[] = {
        {"bytes=0-99", 206, 0, 99},
        {"bytes=1000-", 206, 1000, size - 1},
        {"bytes=-10", 206, size - 10, size - 1},
        {"bytes=" + std::to_string(size - 5) + "-" + std::to_string(size + 100), 206, size - 5,
         size - 1},
        {"bytes=" + std::to_string(size) + "-", 416, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        auto res = client()->Get(target, {{"Range", c.range}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (c.status != 206) continue;
        EXPECT_EQ(res->get_header_value("Content-Range"), "bytes " + std::to_string(c.from) + "-" +
                                                              std::to_string(c.to) + "/" +
                                                              std::to_string(size));
        EXPECT_EQ(res->body, whole.substr(c.from, c.to - c.from + 1));
    }
    auto head = client()->Get(target);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(head->get_header_value("Content-Type"), "video/mp4");
}

TEST_F(PortalPlayers, ThePublisherListsThePlayerPagesAsLinesThatShowTheEpisode) {
    const std::string base = portal_->baseUrl();
    TextList values;
    extractAllBetween(get("/play/publisher/?lines=mse,framed,none"), "<option value=\"", "\"",
                      values);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], base + "/play/mse/?url=");
    EXPECT_EQ(values[1], base + "/play/framed/?url=");
    EXPECT_EQ(values[2], base + "/play/none/?url=");
    values.clear();
    extractAllBetween(get("/play/publisher/"), "<option value=\"", "\"", values);
    EXPECT_EQ(values.size(), playerPages().size());
    EXPECT_EQ(client()->Get("/play/publisher/?lines=plain,nothing")->status, 404);

    // The episode address comes after url= unencoded, as the program appends it.
    const std::string episode = base + "/video/a/1.html?x=<1>&y=2";
    for (const PlayerPage& page : playerPages()) {
        SCOPED_TRACE(page.name);
        const std::string body = get(std::string("/play/") + page.name + "/?url=" + episode);
        EXPECT_NE(body.find("<h1 id=\"playing\">" + base + "/video/a/1.html?x=&lt;1&gt;&amp;y=2"),
                  std::string::npos);
        EXPECT_NE(body.find("window.videoState"), std::string::npos);
    }
    EXPECT_EQ(client()->Get("/play/nothing/?url=x")->status, 404);
}

TEST_F(PortalPlayers, TheFramedPlayerIsOnAnotherOriginThatTheSamePortalServes) {
    const std::string base = portal_->baseUrl();
    const std::string other = otherOriginOf(base);
    ASSERT_NE(other, base);
    EXPECT_EQ(otherOriginOf(other), base);
    const std::string page = get("/play/framed/?url=E1");
    TextList frames;
    extractAllBetween(page, "<iframe id=\"frame\" src=\"", "\"", frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], other + "/play/plain/?framed=1&amp;url=E1");
    // The frame's own page: the player without the heading, reporting to the page around it.
    const std::string inner = get("/play/plain/?framed=1&url=E1", {{"Host", "localhost"}});
    EXPECT_EQ(inner.find("id=\"playing\""), std::string::npos);
    EXPECT_NE(inner.find("portalFrameState"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::test
