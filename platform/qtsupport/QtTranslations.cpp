/*
 * Maps language numbers to UiLanguage and catalogue locales. QtTranslations puts Qt's qtbase
 * catalogue, and optionally a translator of the program's own, into the application. Each Use
 * first removes the pair that the previous call installed.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace platform::qtsupport {

UiLanguage UiLanguageOf(int number) {
    switch (number) {
        case 1:
            return UiLanguage::TraditionalChinese;
        case 2:
            return UiLanguage::English;
        default:
            return UiLanguage::SimplifiedChinese;
    }
}

QString CatalogueLocale(UiLanguage language) {
    switch (language) {
        case UiLanguage::SimplifiedChinese:
            return QStringLiteral("zh_CN");
        case UiLanguage::TraditionalChinese:
            return QStringLiteral("zh_TW");
        case UiLanguage::English:
            break;
    }
    return {};
}

QtTranslations::QtTranslations(QString folder)
    : folder_(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : std::move(folder)) {}

QtTranslations::~QtTranslations() {
    Remove();
}

void QtTranslations::Remove() {
    // Only translators whose install succeeded are ever stored, so every non-null one is removed
    // from the application before it is destroyed.
    for (auto* t : {&qt_, &own_}) {
        if (*t) QCoreApplication::removeTranslator(t->get());
        t->reset();
    }
}

bool QtTranslations::Use(UiLanguage language, std::unique_ptr<QTranslator> own) {
    // Removing first keeps an earlier language from answering lookups once the new one is
    // installed.
    Remove();
    const QString locale = CatalogueLocale(language);
    // the widgets' texts: qtbase holds every dialog and button the programs use
    if (!locale.isEmpty()) {
        auto qt = std::make_unique<QTranslator>();
        if (qt->load(QStringLiteral("qtbase_") + locale, folder_) &&
            QCoreApplication::installTranslator(qt.get()))
            qt_ = std::move(qt);
    }
    if (own && QCoreApplication::installTranslator(own.get())) own_ = std::move(own);
    // The result reflects Qt's catalogue alone; whether own was installed does not change it.
    return qt_ != nullptr;
}

}  // namespace platform::qtsupport
