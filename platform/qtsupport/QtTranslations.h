#pragma once
// Qt's own texts (standard buttons, the file and folder choosers, the print dialog, message boxes) in the
// language of a program's windows: Qt's translation catalogue of that language is put into the
// application, in place of the one an earlier call put there. English needs none: Qt's texts are English.
//
// The catalogues come from Qt's translations folder (Debian's qt6-translations-l10n); a missing or
// unreadable catalogue is no error, Qt's English texts stay. The application object must exist.
// GUI thread only.
#include <QString>
#include <QTranslator>
#include <memory>

namespace platform::qtsupport {

enum class UiLanguage { SimplifiedChinese, TraditionalChinese, English };

// Orvane's language numbers: 1 traditional Chinese, 2 English, any other number simplified Chinese.
UiLanguage UiLanguageOf(int number);

// The locale part of a catalogue's name ("zh_CN", "zh_TW"); empty for English.
QString CatalogueLocale(UiLanguage language);

class QtTranslations {
public:
    // folder: where the catalogues are; empty for Qt's own translations folder.
    explicit QtTranslations(QString folder = {});
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Qt's catalogue of language, together with own (the program's translator for the same language,
    // may be null), replaces those of the previous call; the object owns both. True when Qt's catalogue
    // of that language was found (always false for English).
    bool Use(UiLanguage language, std::unique_ptr<QTranslator> own = nullptr);

private:
    void Remove();

    QString folder_;
    std::unique_ptr<QTranslator> qt_;
    std::unique_ptr<QTranslator> own_;
};

}  // namespace platform::qtsupport
