// How the browsers draw: the renderer strings that mean OpenGL on the CPU, and the path each
// choice takes on each kind of machine.
#include "ui/drawing.h"

#include <gtest/gtest.h>

namespace kestrel::test {
namespace {

TEST(Drawing, SoftwareRenderersAreToldFromHardwareOnes) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        // Mesa on the CPU, as under Xvfb, in most virtual machines and without a driver.
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        // Chromium's and Windows' own.
        {"Google SwiftShader", true},
        {"Microsoft Basic Render Driver", true},
        // Hardware, and virtual GPUs that the host draws for.
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"virgl (Mesa 22.3.6)", false},
        {"SVGA3D; build: RELEASE; LLVM;", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSoftwareRenderer(QString::fromLatin1(c.renderer)), c.software) << c.renderer;
    }
}

TEST(Drawing, EachChoiceTakesItsPathOnEachMachine) {
    const std::optional<QString> none;
    const std::optional<QString> software = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
    const std::optional<QString> hardware = QStringLiteral("Mesa Intel(R) UHD Graphics 620");
    const struct {
        DrawingChoice choice;
        const std::optional<QString>& renderer;
        DrawingPath path;
    } cases[] = {
        {DrawingChoice::Auto, software, DrawingPath::Software},
        {DrawingChoice::Auto, hardware, DrawingPath::OpenGl},
        {DrawingChoice::Auto, none, DrawingPath::Software},
        {DrawingChoice::Software, hardware, DrawingPath::Software},
        {DrawingChoice::OpenGl, software, DrawingPath::OpenGl},
        // Forced OpenGL on a machine that cannot make a context is left with software.
        {DrawingChoice::OpenGl, none, DrawingPath::Software},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer.value_or(QStringLiteral("no context")).toStdString());
        EXPECT_EQ(decideDrawing(c.choice, c.renderer), c.path)
            << "choice " << static_cast<int>(c.choice);
    }
}

TEST(Drawing, TheSettingsWordsNameTheChoices) {
    EXPECT_EQ(drawingChoiceFromText("auto"), DrawingChoice::Auto);
    EXPECT_EQ(drawingChoiceFromText(" Software "), DrawingChoice::Software);
    EXPECT_EQ(drawingChoiceFromText("OPENGL"), DrawingChoice::OpenGl);
    EXPECT_EQ(drawingChoiceFromText("vulkan"), std::nullopt);
    EXPECT_EQ(drawingChoiceFromText(""), std::nullopt);
}

}  // namespace
}  // namespace kestrel::test
