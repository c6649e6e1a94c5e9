#include "report/time_view.h"

#include <gtest/gtest.h>

namespace otbor {
namespace {

TEST(TimeViewTest, ZoomKeepsThePointUnderThePointerAndStaysInsideTheRun) {
    TimeView view;
    view.SetRun(0, 1000, false);
    view.ZoomAbout(750, 0.5);
    EXPECT_FALSE(view.Whole());
    EXPECT_DOUBLE_EQ(view.From(), 375);
    EXPECT_DOUBLE_EQ(view.To(), 875);

    view.PanBy(500);  // past the end: held at the end, as wide as before
    EXPECT_DOUBLE_EQ(view.From(), 500);
    EXPECT_DOUBLE_EQ(view.To(), 1000);
    view.PanBy(-2000);
    EXPECT_DOUBLE_EQ(view.From(), 0);
    EXPECT_DOUBLE_EQ(view.To(), 500);

    for (int i = 0; i < 20; ++i) view.ZoomAbout(100, 0.5);
    EXPECT_DOUBLE_EQ(view.To() - view.From(), TimeView::kNarrowestSeconds);
    view.ZoomAbout(100, 100);  // out past the whole run
    EXPECT_TRUE(view.Whole());
    EXPECT_DOUBLE_EQ(view.From(), 0);
    EXPECT_DOUBLE_EQ(view.To(), 1000);
    view.PanBy(100);  // the whole run does not move
    EXPECT_DOUBLE_EQ(view.From(), 0);
}

// The live window follows new records while the view reaches the run's end, and keeps
// the past in view once the operator looks at it; another run is shown whole.
TEST(TimeViewTest, FollowsTheRunsEndOnlyWhileShowingIt) {
    TimeView view;
    view.SetRun(0, 1000, false);
    view.SetRun(0, 1100, true);
    EXPECT_TRUE(view.Whole());
    EXPECT_DOUBLE_EQ(view.To(), 1100);

    view.ZoomAbout(1100, 0.5);  // the last half, at the end
    view.SetRun(0, 1200, true);
    EXPECT_DOUBLE_EQ(view.From(), 650);
    EXPECT_DOUBLE_EQ(view.To(), 1200);

    view.PanBy(-300);  // back in the past
    view.SetRun(0, 1300, true);
    EXPECT_DOUBLE_EQ(view.From(), 350);
    EXPECT_DOUBLE_EQ(view.To(), 900);

    view.SetRun(0, 50, false);  // after a reset, the new run
    EXPECT_TRUE(view.Whole());
    EXPECT_DOUBLE_EQ(view.To(), 50);
}

}  // namespace
}  // namespace otbor
