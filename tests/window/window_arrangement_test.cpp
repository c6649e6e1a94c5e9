// Where the window puts its drawn layout, the frames it adds and the problem strip, on
// screens of every shape: the layout as drawn (253 × 621), the column's and the run
// program's frames (253 × 162), a scroll bar 14 wide and a strip 20 a problem.

#include <gtest/gtest.h>

#include "window/window_arrangement.h"

namespace {

using otbor::FramesPlace;
using otbor::PartPlaces;
using otbor::WindowParts;

constexpr int kReserve = 61;  // three problems

WindowParts Parts(int problems) {
    return {{253, 621}, {253, 162}, 14, [problems](int /*width*/) { return problems * 20; }};
}

// Rooms in the window's pixels: the screen's available area at the scale, less a frame.
TEST(WindowArrangementTest, TheFramesStandBelowOnATallScreenBesideOnAShortOneAndBelowWhereNeitherFits) {
    const struct {
        const char* name;
        QSize room;
        FramesPlace place;
    } cases[] = {
        {"a tall screen", {790, 960}, FramesPlace::kBelow},
        {"just tall enough for three problems", {790, 621 + 162 + kReserve}, FramesPlace::kBelow},
        {"a line short of it", {790, 621 + 162 + kReserve - 1}, FramesPlace::kBeside},
        {"1366 × 768", {1356, 728}, FramesPlace::kBeside},
        {"1024 × 768", {1014, 728}, FramesPlace::kBeside},
        {"just wide enough for both", {253 + 253, 728}, FramesPlace::kBeside},
        {"a pixel narrower", {253 + 253 - 1, 728}, FramesPlace::kBelow},
        {"1366 × 768 at 1.25: the layout cut, the window half the width", {1085, 597}, FramesPlace::kBeside},
        {"cut, and the window just half the width with its scroll bar", {2 * 520, 597}, FramesPlace::kBeside},
        {"cut, and a pixel more than half", {2 * 520 - 1, 597}, FramesPlace::kBelow},
        {"1366 × 768 at 1.5", {903, 497}, FramesPlace::kBelow},
        {"1024 × 768 at scale 2", {502, 364}, FramesPlace::kBelow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(otbor::ChooseFramesPlace(Parts(0), c.room, kReserve), c.place);
    }
}

TEST(WindowArrangementTest, TheWindowIsAsLargeAsItsPartsAndWidensByTheScrollBarWhereTheLayoutIsCut) {
    const struct {
        const char* name;
        FramesPlace place;
        int problems;
        int naturalHeight;
        int height;  // given by the screen
        int width;
    } cases[] = {
        {"below, no problem", FramesPlace::kBelow, 0, 783, 783, 253},
        {"below, three problems", FramesPlace::kBelow, 3, 843, 843, 253},
        {"below, cut by the screen", FramesPlace::kBelow, 3, 843, 700, 267},
        {"beside, three problems", FramesPlace::kBeside, 3, 621, 621, 506},
        {"beside, more problems than the layout is tall", FramesPlace::kBeside, 30, 762, 762, 506},
        {"beside, cut by the screen", FramesPlace::kBeside, 3, 621, 500, 520},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(otbor::NaturalHeight(Parts(c.problems), c.place), c.naturalHeight);
        EXPECT_EQ(otbor::NeededWidth(Parts(c.problems), c.place, c.height), c.width);
    }
}

// The layout keeps the top left corner and only its view is cut: the frames and the
// strip stay whole and in the window.
TEST(WindowArrangementTest, WhatTheWindowLacksIsCutFromTheLayoutsViewAlone) {
    const struct {
        const char* name;
        FramesPlace place;
        QSize window;
        int roundedOff;
        PartPlaces places;
    } cases[] = {
        {"below, whole", FramesPlace::kBelow, {253, 843}, 0, {{0, 0, 253, 621}, {0, 621, 253, 162}, {0, 783, 253, 60}}},
        {"below, cut", FramesPlace::kBelow, {267, 700}, 0, {{0, 0, 267, 478}, {0, 478, 253, 162}, {0, 640, 267, 60}}},
        {"below, taller than its parts", FramesPlace::kBelow, {253, 900}, 0,
         {{0, 0, 253, 621}, {0, 621, 253, 162}, {0, 783, 253, 60}}},
        {"below, a pixel rounded off", FramesPlace::kBelow, {253, 842}, 1,
         {{0, 0, 253, 621}, {0, 621, 253, 162}, {0, 783, 253, 60}}},
        {"beside, whole", FramesPlace::kBeside, {506, 621}, 0, {{0, 0, 253, 621}, {253, 0, 253, 162}, {253, 162, 253, 60}}},
        {"beside, cut", FramesPlace::kBeside, {520, 500}, 0, {{0, 0, 267, 500}, {267, 0, 253, 162}, {267, 162, 253, 60}}},
        {"beside, a pixel rounded off", FramesPlace::kBeside, {506, 620}, 1,
         {{0, 0, 253, 621}, {253, 0, 253, 162}, {253, 162, 253, 60}}},
        {"beside, widened by the operator", FramesPlace::kBeside, {600, 621}, 0,
         {{0, 0, 253, 621}, {253, 0, 253, 162}, {253, 162, 347, 60}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PartPlaces places = otbor::PlaceParts(Parts(3), c.place, c.window, c.roundedOff);
        EXPECT_EQ(places.layoutView, c.places.layoutView);
        EXPECT_EQ(places.frames, c.places.frames);
        EXPECT_EQ(places.strip, c.places.strip);
    }
}

}  // namespace
