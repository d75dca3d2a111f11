#pragma once
// The row of buttons at the foot of the card dialogs, aligned to the right.
#include <initializer_list>

class QHBoxLayout;
class QWidget;

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons);
