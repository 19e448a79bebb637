/*
 * Checks a store that decodes image bytes and gives pictures out again through handles. addImage
 * returns an index counted from one, imageHandle turns that into a handle, and imageForHandle
 * finds the picture without being given the list. A list takes images only after a reset, which
 * may set a box that larger pictures are shrunk to fit, and resetting or destroying it makes its
 * old handles yield a null image. The decoder is also tested directly for its size limits, and one
 * test adds from several threads at once.
 */
#include "ui/image_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <thread>

#include "ui/controls.h"
#include "ui_test_support.h"

namespace kestrel::test {
namespace {

class ImageListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        createImageGroup(list);
        // Creating the group is not enough: without this reset, addImage would return -1 in each
        // test.
        resetImages(list);
    }
    ImageList list;
};

TEST_F(ImageListTest, DecodesEveryFormatThePortalServes) {
    const struct {
        const char* format;
        std::string bytes;
        QSize size;
    } cases[] = {
        {"PNG", encodedImage(Qt::red, 5, 7, "PNG"), {5, 7}},
        {"JPEG", encodedImage(Qt::red, 5, 7, "JPG"), {5, 7}},
        {"BMP", encodedImage(Qt::red, 5, 7, "BMP"), {5, 7}},
        {"WebP", encodedImage(Qt::red, 5, 7, "WEBP"), {5, 7}},
        {"GIF", tinyGif(), {1, 1}},
        {"animated GIF", twoFrameGif(), {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const int index = addImage(list, c.bytes);
        // A new image goes to the end, so its index equals the new count. For the animated GIF
        // this also shows that its two frames are added as one image.
        ASSERT_EQ(index, list.count());
        const QImage image = imageForHandle(imageHandle(list, index));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
    }
}

TEST_F(ImageListTest, HandleIsMinusOneOutsideOneToCount) {
    ASSERT_EQ(addImage(list, encodedImage(Qt::red)), 1);
    ASSERT_EQ(addImage(list, encodedImage(Qt::blue)), 2);
    // Tries both sides of each limit: 0 and 1 at the lower end, 2 and 3 at the upper.
    const struct {
        int index;
        bool valid;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {3, false}, {1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(imageHandle(list, c.index) != kNoImage, c.valid);
    }
    EXPECT_NE(imageHandle(list, 1), imageHandle(list, 2));
    EXPECT_EQ(imageForHandle(imageHandle(list, 2)).pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(ImageListTest, BytesThatAreNotAnImageAddNothing) {
    ASSERT_EQ(addImage(list, encodedImage(Qt::red)), 1);
    const std::string png = encodedImage(Qt::red);
    // The cut PNG has a correct signature, so looking at the first bytes would not reject it. Its
    // 20 bytes are the signature (8), the chunk length and type (4 + 4) and the width (4), and it
    // ends before the height.
    const std::string cases[] = {"", "<html>404 Not Found</html>", png.substr(0, 20),
                                 std::string(300, '\0')};
    for (const std::string& bytes : cases) {
        EXPECT_EQ(addImage(list, bytes), -1);
        EXPECT_EQ(list.count(), 1);
    }
    // The next good image still gets the next index.
    EXPECT_EQ(addImage(list, encodedImage(Qt::green)), 2);
}

TEST(ImageList, ListNeverResetAddsNothing) {
    ImageList fresh;
    createImageGroup(fresh);
    EXPECT_EQ(addImage(fresh, encodedImage(Qt::red)), -1);
    EXPECT_EQ(fresh.count(), 0);
    resetImages(fresh);
    EXPECT_EQ(addImage(fresh, encodedImage(Qt::red)), 1);
}

TEST_F(ImageListTest, ResetAndDestroyDisposeTheImages) {
    addImage(list, encodedImage(Qt::red));
    const ImageHandle old = imageHandle(list, 1);
    ASSERT_FALSE(imageForHandle(old).isNull());

    resetImages(list);
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(imageForHandle(old).isNull()) << "a cell still holding the handle shows nothing";
    EXPECT_EQ(addImage(list, encodedImage(Qt::blue)), 1);
    // The index 1 is used again but its handle is not. Otherwise a cell that still held the old
    // handle would suddenly show a different picture.
    EXPECT_NE(imageHandle(list, 1), old);

    const ImageHandle second = imageHandle(list, 1);
    destroyImageGroup(list);
    EXPECT_TRUE(imageForHandle(second).isNull());
    // Destroying puts the list back in the state before its first reset, in which nothing can be
    // added.
    EXPECT_EQ(addImage(list, encodedImage(Qt::blue)), -1);
}

TEST_F(ImageListTest, ResetWithSizeDecodesLargerImagesToFitItKeepingTheirProportions) {
    resetImages(list, 20, 30);
    // The list's size in the screen's pixels.
    const double ratio = qApp->devicePixelRatio();
    // The scale is the smaller of the two side ratios, and pictures are never enlarged. For 400 x
    // 100 in a box of 20 x 30 it is min(0.05, 0.3) = 0.05, giving 20 x 5; for 100 x 600 it is
    // min(0.2, 0.05), giving 5 x 30.
    const struct {
        const char* what;
        std::string bytes;
        QSize size;
    } cases[] = {
        {"smaller: its own size", encodedImage(Qt::red, 8, 8), {8, 8}},
        {"wide PNG", encodedImage(Qt::red, 400, 100), QSize(20, 5) * ratio},
        {"tall JPEG", encodedImage(Qt::red, 100, 600, "JPG"), QSize(5, 30) * ratio},
        {"giant JPEG", encodedImage(Qt::red, 4000, 6000, "JPG"), QSize(20, 30) * ratio},
        // Decoded row by row into the small size: the full picture would be over the limit.
        {"giant PNG", encodedImage(Qt::red, 4000, 6000, "PNG"), QSize(20, 30) * ratio},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int index = addImage(list, c.bytes);
        ASSERT_EQ(index, list.count());
        const QImage image = imageForHandle(imageHandle(list, index));
        EXPECT_EQ(image.size(), c.size);
        // Still the picture, not a blank of the right size.
        EXPECT_NEAR(QColor(image.pixel(image.width() / 2, image.height() / 2)).red(), 255, 2);
    }
}

TEST(DecodeImage, RefusesPicturesWhoseFullSizeNoPosterHas) {
    // A BMP header states its size plainly: claim 60000 x 60000 pixels over 8 x 8 of data.
    std::string absurd = encodedImage(Qt::red, 8, 8, "BMP");
    // Width and height are four-byte little-endian numbers at offsets 18 and 22. 60000 is 0xEA60,
    // so the bytes written are 60, EA, 00, 00.
    for (int offset : {18, 22}) {
        const uint32_t side = 60000;
        for (int b = 0; b < 4; ++b)
            absurd[offset + b] = static_cast<char>((side >> (8 * b)) & 0xFF);
    }
    // The box does not help here: a picture that claims such a size is refused even if it would be
    // shrunk.
    EXPECT_TRUE(decodeImage(absurd, QSize(130, 182)).isNull());
    EXPECT_TRUE(decodeImage(absurd).isNull());
    // Whole, 3000 x 3000 pixels take 36 MB: over the allocation limit. Fitted to a box they
    // decode.
    const std::string large = encodedImage(Qt::red, 3000, 3000, "PNG");
    EXPECT_TRUE(decodeImage(large).isNull());
    // The square is limited by the box's width, so 130 x 182 gives 130 x 130. The box is taken as
    // it is, without the screen's pixel ratio.
    EXPECT_EQ(decodeImage(large, QSize(130, 182)).size(), QSize(130, 130));
    // A picture of a sensible size decodes whole without a box.
    EXPECT_EQ(decodeImage(encodedImage(Qt::red, 1000, 1400, "PNG")).size(), QSize(1000, 1400));
}

TEST(ImageList, NoImageHandleShowsNothing) { EXPECT_TRUE(imageForHandle(kNoImage).isNull()); }

TEST_F(ImageListTest, WorkersAddConcurrentlyWithoutLosingImages) {
    const std::string bytes = encodedImage(Qt::red);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) addImage(list, bytes);
        });
    }
    // Each thread has to be joined before the checks, and before the vector goes away, since
    // destroying a running std::thread ends the program.
    for (auto& w : workers) w.join();
    ASSERT_EQ(list.count(), 100);
    // Four threads with 25 images each must fill the indexes 1 to 100 without a gap.
    for (int i = 1; i <= 100; ++i) EXPECT_FALSE(imageForHandle(imageHandle(list, i)).isNull());
}

}  // namespace
}  // namespace kestrel::test
