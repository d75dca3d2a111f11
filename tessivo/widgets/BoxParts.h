#pragma once
// Parts of the small message and about boxes of Tessivo and Dranmoor. GUI thread only.
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>
#include <initializer_list>

#include "WrappedTextLabel.h"

// The box's message: centred, wrapped, shown as plain text (it may hold card texts and file names).
inline QLabel* NewMessageLabel(QWidget* parent) {
    auto* label = new WrappedTextLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The given widgets in one row, centred.
inline QHBoxLayout* CentredRow(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* w : widgets) row->addWidget(w);
    row->addStretch();
    return row;
}
