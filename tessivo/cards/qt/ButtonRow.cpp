/*
 * Builds a button row pushed to the right by a stretch, with the buttons in the given order.
 */
#include "ButtonRow.h"

#include <QHBoxLayout>

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* b : buttons) row->addWidget(b);
    return row;
}
