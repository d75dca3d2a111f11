/*
 * Drives TImageBtn and TImageTitle with synthetic Qt events and checks the picture shown and the
 * signals emitted. The fixture gives each button state a solid 16x16 colour, so the pixel at (0,0)
 * tells which picture is on screen. The title test drags a frameless window with a hand-built move
 * event.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "TImageBtn.h"
#include "QtAppEnvironment.h"
#include "TImageTitle.h"

namespace {

QPixmap Solid(Qt::GlobalColor c) {
    QPixmap p(16, 16);
    p.fill(c);
    return p;
}

QRgb Shown(const TImageBtn& b) {
    return b.pixmap().toImage().pixel(0, 0);
}

void Enter(QWidget& w) {
    // sendEvent delivers the event synchronously, so the picture can be checked on the very next
    // line.
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(&w, &e);
}

void Leave(QWidget& w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &e);
}

struct ButtonFixture : ::testing::Test {
    TImageBtn button;
    ButtonFixture() {
        button.setMouseUpImage(Solid(Qt::red));
        button.setMouseOverImage(Solid(Qt::green));
        button.setMouseDownImage(Solid(Qt::blue));
        button.setDisableImage(Solid(Qt::gray));
        // The button is sized like the pictures, so (4,4) falls inside it and (40,40) falls
        // outside.
        button.resize(16, 16);
        button.show();
    }
};

}  // namespace

TEST_F(ButtonFixture, PicturesFollowTheMouseAndReleaseClicks) {
    QSignalSpy clicks(&button, &TImageBtn::clicked);
    EXPECT_EQ(Shown(button), QColor(Qt::red).rgb());
    Enter(button);
    EXPECT_EQ(Shown(button), QColor(Qt::green).rgb());
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(Shown(button), QColor(Qt::blue).rgb());
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(Shown(button), QColor(Qt::red).rgb());
    EXPECT_EQ(clicks.count(), 1);
    Leave(button);
    // The button was already red after the release, so this only checks that leaving does not
    // bring back another picture.
    EXPECT_EQ(Shown(button), QColor(Qt::red).rgb());
    // released outside: no click
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ButtonFixture, DisabledButtonShowsNoHoverOrPressAndGivesNoClick) {
    QSignalSpy clicks(&button, &TImageBtn::clicked);
    button.setEnabled(false);
    Enter(button);
    // Entering a disabled button keeps the rest picture (red), not gray: the disable picture is
    // never shown.
    EXPECT_EQ(Shown(button), QColor(Qt::red).rgb());
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(Shown(button), QColor(Qt::red).rgb());
    EXPECT_EQ(clicks.count(), 0);
}

TEST(TImageTitle, DraggingKeepsTheGrabbedPointUnderTheCursor) {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(200, 100);
    TImageTitle title(&window);
    title.setGeometry(0, 0, 200, 20);
    window.move(100, 100);
    window.show();
    const QPoint grab(30, 10);
    QTest::mousePress(&title, Qt::LeftButton, {}, grab);
    EXPECT_TRUE(title.Grabbing());
    const QPoint start = title.mapToGlobal(grab);
    const QPoint cursor = start + QPoint(50, 25);
    // The move carries the left button in its buttons state. Its global position is 50 and 25 past
    // the grab point, so grab_ (30,10) puts the window, which was at (100,100), at (180,135) -
    // (30,10) = (150,125).
    QMouseEvent move(QEvent::MouseMove, QPointF(title.mapFromGlobal(cursor)), QPointF(cursor), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&title, &move);
    EXPECT_EQ(window.pos(), QPoint(150, 125));
    QTest::mouseRelease(&title, Qt::LeftButton, {}, grab);
    EXPECT_FALSE(title.Grabbing());
}
