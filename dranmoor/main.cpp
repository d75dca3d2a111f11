// Dranmoor: started by Tessivo without arguments; its job is in InOut.ini beside the executable.
#include <QApplication>

#include "QtTranslations.h"
#include "TFrm_outdata.h"
#include "files/ProgramStart.h"

int main(int argc, char** argv) {
    PrepareDranmoorStart();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("数据导出"));
    // a Chinese program: Qt's own buttons and dialogs too
    platform::qtsupport::QtTranslations qtTexts;
    qtTexts.Use(platform::qtsupport::UiLanguage::SimplifiedChinese);
    TFrm_outdata form;
    form.show();  // reads the job
    form.prcouttabdata();
    // Leaving during the export has already closed the window: there is no loop left to run.
    if (!form.isVisible()) return form.ExitStatus();
    const int status = app.exec();
    return status != 0 ? status : form.ExitStatus();
}
