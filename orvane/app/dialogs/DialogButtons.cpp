/*
 * Adds an OK and a Cancel button, with their control numbers from ControlIds, at the end of the
 * dialog's layout.
 */
#include "dialogs/DialogButtons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "ControlIds.h"

QDialogButtonBox* AddOkCancel(QDialog* dialog, QBoxLayout* layout, const QString& ok, const QString& cancel,
                              std::function<void()> onOk) {
    auto* buttons = new QDialogButtonBox(dialog);
    Named(buttons->addButton(ok, QDialogButtonBox::AcceptRole), kIdOk);
    Named(buttons->addButton(cancel, QDialogButtonBox::RejectRole), kIdCancel);
    layout->addWidget(buttons);
    // accepted does not close the dialog: onOk closes it by calling accept, or keeps it open on
    // refused input.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, std::move(onOk));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
