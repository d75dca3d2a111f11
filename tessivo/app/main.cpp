// Tessivo: reads identity cards, shows and stores them, and browses, prints and exports the records.
#include <QApplication>

#include "QtTranslations.h"
#include "TmainForm.h"
#include "files/ProgramStart.h"

int main(int argc, char** argv) {
    PrepareTessivoStart();
    QApplication app(argc, argv);
    // Dates and times are written by the program itself as "yyyy-MM-dd" and "HH:mm:ss" whatever the
    // desktop's locale, so no locale needs changing here.
    QApplication::setApplicationName(QString::fromUtf8(TmainForm::kApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(TmainForm::kApplicationTitle));
    // a Chinese program: Qt's own dialogs and buttons (file choosers, print dialog, message boxes) too
    platform::qtsupport::QtTranslations qtTexts;
    qtTexts.Use(platform::qtsupport::UiLanguage::SimplifiedChinese);
    TmainForm form;
    form.show();
    return app.exec();
}
