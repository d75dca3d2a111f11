/*
 * Gives recording the primary screen's size in device pixels, measured once when this is called;
 * without a primary screen it reports 0 x 0.
 */
#include "record/QtRecordDevices.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

RecordDevices QtRecordDevices() {
    cv::Size screen(0, 0);
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        const qreal ratio = primary->devicePixelRatio();
        screen = cv::Size(static_cast<int>(std::lround(primary->geometry().width() * ratio)),
                          static_cast<int>(std::lround(primary->geometry().height() * ratio)));
    }
    RecordDevices devices;
    // The lambda captures the size by value, so calling it later reads no Qt state.
    devices.screenSize = [screen] { return screen; };
    return devices;
}
