#include "CardHover.h"

#include <gtest/gtest.h>

#include "FakeTimers.h"

using namespace cardtest;

namespace {

// A title row 20 pixels high and data rows of 18 plus a line.
constexpr GridRowGeometry kGrid{0, 20, 18};

struct HoverFixture : ::testing::Test {
    FakeClock clock;
    FakeTimer timer{clock};
    CardHover hover{timer};
    std::vector<int> shown;
    void SetUp() override {
        hover.SetShowRow([this](int row) { shown.push_back(row); });
    }
    // y of the middle of data row r (from 1)
    static int Y(int r) { return 20 + (r - 1) * 19 + 9; }
    bool Move(int y, bool showing = false, bool overPreview = false, bool inClient = true) {
        return hover.MouseMove(y, inClient, showing, overPreview, 5, kGrid);
    }
};

}  // namespace

TEST(CardHoverRows, RowUnderTheMouse) {
    struct Case {
        int y;
        int row;
    } cases[] = {{0, -1}, {19, 0}, {20, 0}, {21, 1}, {39, 1}, {40, 2}, {58, 2}, {59, 3}};
    for (const auto& c : cases) EXPECT_EQ(CardHover::RowAt(c.y, kGrid), c.row) << c.y;
    EXPECT_EQ(CardHover::RowAt(30, {5, 25, 9}), 1);  // (30 + 5 - 25) / 10
    EXPECT_EQ(CardHover::RowAt(30, {0, 0, -1}), 0);  // no row height: no row
}

TEST_F(HoverFixture, RestingOnARowFor1500MsPreviewsIt) {
    EXPECT_TRUE(Move(Y(2)));
    EXPECT_EQ(hover.Row(), 2);
    clock.Advance(1499);
    EXPECT_TRUE(shown.empty());
    Move(Y(2) + 3);  // the same row: the wait goes on
    clock.Advance(1);
    EXPECT_EQ(shown, std::vector<int>{2});
    EXPECT_FALSE(timer.IsActive());

    // another row restarts the wait
    clock.Advance(100);
    Move(Y(3));
    clock.Advance(1000);
    Move(Y(4));
    clock.Advance(1499);
    EXPECT_EQ(shown, std::vector<int>{2});
    clock.Advance(1);
    EXPECT_EQ(shown, (std::vector<int>{2, 4}));
}

TEST_F(HoverFixture, WhileThePreviewShowsAnotherRowShowsAtOnce) {
    Move(Y(1), true);
    EXPECT_EQ(shown, std::vector<int>{1});
    Move(Y(1), true);  // same row: nothing
    Move(Y(5), true);
    EXPECT_EQ(shown, (std::vector<int>{1, 5}));
    EXPECT_FALSE(timer.IsActive());

    // over the preview: the row is forgotten, so coming back to it shows it again
    EXPECT_FALSE(Move(Y(5), true, true));
    EXPECT_EQ(hover.Row(), -1);
    Move(Y(5), true);
    EXPECT_EQ(shown, (std::vector<int>{1, 5, 5}));
}

TEST_F(HoverFixture, TitleRowRowsPastTheRecordsAndLeavingShowNothing) {
    for (int y : {5, 20, Y(6), Y(9)}) {
        EXPECT_TRUE(Move(y));
        EXPECT_FALSE(timer.IsActive()) << y;
    }
    Move(Y(3));
    EXPECT_TRUE(timer.IsActive());
    EXPECT_FALSE(Move(Y(3), false, false, false));  // out of the client area: let the mouse go
    EXPECT_FALSE(timer.IsActive());
    EXPECT_EQ(hover.Row(), -1);
    clock.Advance(5000);
    EXPECT_TRUE(shown.empty());
}

TEST(CardHoverRules, MouseEventsElsewhereCloseThePreview) {
    using E = AppMouseEvent;
    using T = AppMouseTarget;
    using A = PreviewAction;
    struct Case {
        E event;
        T target;
        bool visible;
        A action;
    } cases[] = {
        {E::LeftButtonDown, T::Preview, true, A::None},
        {E::LeftButtonDown, T::Grid, true, A::Close},
        {E::LeftButtonDown, T::Other, true, A::Close},
        {E::LeftButtonDown, T::Other, false, A::Close},
        {E::Move, T::Preview, true, A::None},
        {E::Move, T::Grid, true, A::None},
        {E::Move, T::Other, true, A::CloseUnlessPinned},
        {E::Move, T::Other, false, A::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppMessageAction(c.event, c.target, c.visible), c.action)
            << static_cast<int>(c.event) << " " << static_cast<int>(c.target) << " " << c.visible;
}
