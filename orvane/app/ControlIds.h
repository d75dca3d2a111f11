#pragma once
// Controls keep the numbers of the dialog templates they come from: each widget's object name is
// ControlName(id), so handlers and tests find a control by its number.
#include <QObject>
#include <QString>

inline QString ControlName(int id) {
    return QStringLiteral("id%1").arg(id);
}

// Names widget after control id and returns it.
template <typename W>
W* Named(W* widget, int id) {
    widget->setObjectName(ControlName(id));
    return widget;
}

// The control with that number below root, or null.
template <typename W>
W* FindControl(const QObject* root, int id) {
    return root->findChild<W*>(ControlName(id));
}

// The dialog buttons' numbers.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
