#pragma once
// The OK and Cancel buttons of a dialog (control numbers 1 and 2): OK runs onOk, which decides whether the
// dialog closes; Cancel rejects. GUI thread only.
#include <QString>
#include <functional>

class QBoxLayout;
class QDialog;
class QDialogButtonBox;

QDialogButtonBox* AddOkCancel(QDialog* dialog, QBoxLayout* layout, const QString& ok, const QString& cancel,
                              std::function<void()> onOk);
