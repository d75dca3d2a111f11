#pragma once
// Parts of the small message and about boxes of Tessivo and Dranmoor. GUI thread only.
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>
#include <initializer_list>

// The box's message: centred, wrapped.
inline QLabel* NewMessageLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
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
