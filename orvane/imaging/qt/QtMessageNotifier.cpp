/*
 * Shows a modal QMessageBox with one OK button, the given caption and text, and the Qt icon that
 * matches the module's message icon.
 */
#include "QtMessageNotifier.h"

#include <QMessageBox>
#include <QString>

void QtMessageNotifier::ShowMessage(const std::string& text, const std::string& caption,
                                    imaging::MessageIcon icon) {
    // Stays NoIcon for MessageIcon::None and for any value the switch does not name.
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
        case imaging::MessageIcon::Information:
            boxIcon = QMessageBox::Information;
            break;
        case imaging::MessageIcon::Warning:
            boxIcon = QMessageBox::Warning;
            break;
        case imaging::MessageIcon::Error:
            boxIcon = QMessageBox::Critical;
            break;
        case imaging::MessageIcon::None:
            break;
    }
    QMessageBox box(boxIcon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
    // Blocks until the user closes the box.
    box.exec();
}
