// The read-outs' text as drawn, at whatever scale the test runs (QT_SCALE_FACTOR; the
// suite runs again at the desktop's usual larger scales): inside the border, centred
// between its top and bottom, and whole when it is wider than the box.

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QImage>
#include <QLabel>

#include "controller/control_state.h"
#include "tests/support/boxed_text.h"
#include "tests/window/window_test_support.h"
#include "window/operator_window.h"
#include "window/readout_label.h"

namespace {

using otbor::testing::BoxedText;
using otbor::testing::Find;
using otbor::testing::FindBoxedText;

const char* const kReadouts[] = {"T(1)", "T(2)",  "T2(1)", "T2(2)", "T2(3)", "T2(0)",
                                 "cikl", "otkr",  "ciklov", "cici", "La",    "ml",
                                 "mlcikl", "srotb", "otb", "T2(4)", "volu",  "TimeRest"};

class ReadoutTextTest : public ::testing::Test {
protected:
    // The read-out as it draws itself, in device pixels.
    std::optional<BoxedText> Drawn(const char* name) {
        const QImage picture = Find<QLabel>(window, name)->grab().toImage();
        return FindBoxedText(picture, picture.rect(), 0);
    }

    otbor::ControlState state;
    otbor::OperatorWindow window{state};
    const qreal scale = qApp->devicePixelRatio();
};

TEST_F(ReadoutTextTest, TheTextSitsInsideTheBorderCentredBetweenTopAndBottom) {
    state.La = "00:00:05";
    state.TimeRest = "01:23:45";
    window.ShowState();
    for (const char* name : kReadouts) {
        SCOPED_TRACE(name);
        const auto drawn = Drawn(name);
        ASSERT_TRUE(drawn.has_value()) << "no border or no text found";
        EXPECT_TRUE(drawn->CentredInside(static_cast<int>(std::ceil(scale)))) << drawn->Gaps();
    }
}

TEST_F(ReadoutTextTest, ATextWiderThanItsBoxIsDrawnSmallerAndWhole) {
    state.TimeRest = "-00:00:46";
    window.ShowState();
    auto* label = Find<otbor::ReadoutLabel>(window, "TimeRest");
    const QRect place = label->geometry();
    const QRectF drawnIn = label->TextRect();
    EXPECT_TRUE(QRectF(label->contentsRect()).contains(drawnIn))
        << "drawn from " << drawnIn.left() << " to " << drawnIn.right() << " in a box of "
        << label->width();
    EXPECT_LT(label->ShownFont().pixelSize(), label->font().pixelSize());

    const QImage picture = label->grab().toImage();
    const auto drawn = FindBoxedText(picture, picture.rect(), 0);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_TRUE(drawn->CentredInside(static_cast<int>(std::ceil(scale)))) << drawn->Gaps();
    EXPECT_EQ(label->geometry(), place) << "the box keeps its place and size";
}

}  // namespace
