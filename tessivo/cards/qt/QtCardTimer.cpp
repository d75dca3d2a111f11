/*
 * Adapts a QTimer to CardTimer by forwarding each timeout to Fire.
 */
#include "QtCardTimer.h"

QtCardTimer::QtCardTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Fire(); });
}
