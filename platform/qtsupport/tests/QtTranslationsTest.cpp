// Qt's own texts follow the language put in force: standard buttons and the file chooser in simplified
// and traditional Chinese and back in English; a folder without catalogues leaves Qt's English texts.
#include "QtTranslations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace platform::qtsupport;

namespace {

class QtTranslationsTest : public ::testing::Test {
protected:
    // One QApplication serves the whole suite. argc and argv are static because QApplication keeps
    // referring to them while it lives.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "qtsupport_tests";
        static char* argv[] = {arg0, nullptr};
        app_ = new QApplication(argc, argv);
    }
    // Deleted only after the suite's last test.
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    // A fresh button box takes its texts from the translators in force when it is built, giving
    // for example "OK/Cancel" in English.
    static QString OkText() {
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Ok)->text() + QLatin1Char('/') +
               box.button(QDialogButtonBox::Cancel)->text();
    }
    // The chooser is forced to Qt's own widget so its label exists; if the label is missing the
    // result is empty and the comparison fails.
    static QString FileNameLabel() {
        QFileDialog chooser;
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        auto* label = chooser.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        return label ? label->text() : QString();
    }

    static inline QApplication* app_ = nullptr;
};

TEST_F(QtTranslationsTest, LanguageNumbersAndCatalogues) {
    EXPECT_EQ(UiLanguage::SimplifiedChinese, UiLanguageOf(0));
    EXPECT_EQ(UiLanguage::TraditionalChinese, UiLanguageOf(1));
    EXPECT_EQ(UiLanguage::English, UiLanguageOf(2));
    // Every number other than 1 and 2 falls back to simplified Chinese.
    for (int other : {-1, 3, 99}) EXPECT_EQ(UiLanguage::SimplifiedChinese, UiLanguageOf(other)) << other;
    EXPECT_EQ(QStringLiteral("zh_CN"), CatalogueLocale(UiLanguage::SimplifiedChinese));
    EXPECT_EQ(QStringLiteral("zh_TW"), CatalogueLocale(UiLanguage::TraditionalChinese));
    EXPECT_TRUE(CatalogueLocale(UiLanguage::English).isEmpty());
}

TEST_F(QtTranslationsTest, ButtonsAndChoosersSpeakTheLanguageInForce) {
    // A single object is shared by all rows, so each Use replaces the previous language's
    // catalogue.
    QtTranslations texts;
    struct Row {
        UiLanguage language;
        bool found;
        QString buttons, fileName;
    };
    // The English row expects Use to return false, since English has no catalogue. The last row
    // repeats the first to show that Chinese comes back after English.
    const Row rows[] = {
        {UiLanguage::SimplifiedChinese, true, QStringLiteral("确定/取消"), QStringLiteral("文件名称(&N)：")},
        {UiLanguage::TraditionalChinese, true, QStringLiteral("確定/取消"), QStringLiteral("檔名(&N)：")},
        {UiLanguage::English, false, QStringLiteral("OK/Cancel"), QStringLiteral("File &name:")},
        {UiLanguage::SimplifiedChinese, true, QStringLiteral("确定/取消"), QStringLiteral("文件名称(&N)：")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(CatalogueLocale(row.language).toStdString());
        EXPECT_EQ(row.found, texts.Use(row.language));
        EXPECT_EQ(row.buttons.toStdString(), OkText().toStdString());
        EXPECT_EQ(row.fileName.toStdString(), FileNameLabel().toStdString());
    }
}

// A translator of the program's own, for a context of its own.
class OwnNames : public QTranslator {
public:
    explicit OwnNames(QString text) : text_(std::move(text)) {}
    // Reports itself as non-empty even though it loaded no file.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        // A null QString for any other text lets the lookup fall through to the other translators
        // or to the source text.
        return qstrcmp(context, "OwnNames") == 0 && qstrcmp(source, "Brightness") == 0 ? text_ : QString();
    }

private:
    QString text_;
};

TEST_F(QtTranslationsTest, TheProgramsOwnTranslatorIsReplacedAndRemovedWithQts) {
    {
        QtTranslations texts;
        texts.Use(UiLanguage::SimplifiedChinese, std::make_unique<OwnNames>(QStringLiteral("亮度")));
        EXPECT_EQ(QStringLiteral("亮度"), QCoreApplication::translate("OwnNames", "Brightness"));
        // Use with no own translator removes the earlier OwnNames, so the source text comes back.
        texts.Use(UiLanguage::English);
        EXPECT_EQ(QStringLiteral("Brightness"), QCoreApplication::translate("OwnNames", "Brightness"));
        texts.Use(UiLanguage::TraditionalChinese, std::make_unique<OwnNames>(QStringLiteral("亮度(繁)")));
        EXPECT_EQ(QStringLiteral("亮度(繁)"), QCoreApplication::translate("OwnNames", "Brightness"));
    }
    // gone with the object
    EXPECT_EQ(QStringLiteral("Brightness"), QCoreApplication::translate("OwnNames", "Brightness"));
    // Qt's catalogue left together with the program's translator when the object was destroyed.
    EXPECT_EQ("OK/Cancel", OkText().toStdString());
}

TEST_F(QtTranslationsTest, AMissingCatalogueLeavesQtsEnglishTexts) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    QtTranslations texts(empty.path());
    // The empty temporary folder holds no catalogue, so loading fails and Use returns false.
    EXPECT_FALSE(texts.Use(UiLanguage::SimplifiedChinese));
    EXPECT_EQ("OK/Cancel", OkText().toStdString());
    // the program's own names still apply
    texts.Use(UiLanguage::SimplifiedChinese, std::make_unique<OwnNames>(QStringLiteral("亮度")));
    EXPECT_EQ(QStringLiteral("亮度"), QCoreApplication::translate("OwnNames", "Brightness"));
}

}  // namespace
