// The main window's config page: reading mode, storing, keep time, and one-key input's hot keys.
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <cerrno>

#include "HotKeyConfigPanel.h"
#include "OneKeyInput.h"
#include "TForm3.h"
#include "TOwnerItemFrm.h"
#include "TmainForm.h"
#include "TextCodec.h"
#include "files/FileHelpers.h"
#include "settings/IniHelpers.h"

namespace {

// Trimming makes " 60 " compare equal to a stored "60" in ifinichange, and it is written without
// the spaces.
std::string KeepTime(const QLineEdit* edit) {
    return std::string(platform::Trim(edit->text().toStdString()));
}

}  // namespace

// The delay panel becomes usable only when both automatic reading and keeping information are
// chosen.
void TmainForm::RB_CycClick() {
    Panel_Keep->setEnabled(true);
    if (RB_Keep->isChecked()) Panel_Delay->setEnabled(true);
}

// Manual reading disables both panels, even while RB_Keep stays checked.
void TmainForm::RB_NCycClick() {
    Panel_Keep->setEnabled(false);
    Panel_Delay->setEnabled(false);
}

void TmainForm::RB_KeepClick() {
    Panel_Delay->setEnabled(true);
}

void TmainForm::RB_NKeepClick() {
    Panel_Delay->setEnabled(false);
}

// The codes 8 and 127 are the ones eventFilter gives Backspace and Delete. Enter (13) is not
// accepted here, so eventFilter swallows it for this edit.
bool TmainForm::E_delaytimeKeyPress(int key) {
    return (key >= '0' && key <= '9') || key == 8 || key == 127;
}

void TmainForm::E_delaytimeExit() {
    e_delaynull();
}

// Returns true when the edit has text. An empty edit gets its focus back and a message, and the
// result is false.
bool TmainForm::e_delaynull() {
    if (!E_delaytime->text().isEmpty()) return true;
    // The box takes the focus from the edit; its own focus-out must not ask again.
    if (checkingDelay_) return false;
    checkingDelay_ = true;
    // The panel is enabled first because a disabled edit cannot take the focus.
    Panel_Delay->setEnabled(true);
    E_delaytime->setFocus();
    ShowOne(kKeepTimeEmpty);
    checkingDelay_ = false;
    return false;
}

bool TmainForm::ifinichange() {
    // The settings are re-read first, so the comparison is against the file's current contents
    // rather than older cached values.
    settings_.ReadSys();
    return settings_.SaveReadInfo() != RB_Save->isChecked() ||
           settings_.RemainMsg() != RB_Keep->isChecked() || settings_.CycRead() != RB_Cyc->isChecked() ||
           KeepTime(E_delaytime) != settings_.CycTime();
}

// Returns true when the page may change. Only the config page with unsaved differences asks.
// Answering no lets the change go ahead without saving; answering yes lets it go ahead only if the
// write succeeded.
bool TmainForm::pagechangeini() {
    if (CurrentPage() != Page::Config || !ifinichange()) return true;
    return !AskTwo(kAskSaveConfig) || ini_config();
}

bool TmainForm::ini_config() {
    const bool saved = settings_.WriteSys(RB_Save->isChecked(), RB_Keep->isChecked(), KeepTime(E_delaytime),
                                          RB_Cyc->isChecked());
    // errno is captured immediately after the write, before ReadSys can overwrite it.
    const int error = errno;
    // Re-reading after a failed write makes the cached values match whatever the file now holds.
    settings_.ReadSys();
    if (saved) {
        ShowOne(kConfigSaved);
    } else {
        services_.boxes->ShowOne(this, QString::fromUtf8(kConfigNotSaved)
                                           .arg(QString::fromStdString(ErrnoText(error)),
                                                QString::fromStdString(settings_.Path())));
    }
    return saved;
}

void TmainForm::SB_SureClick() {
    // This does nothing when the delay is empty or nothing differs from the file. After a
    // successful save, the answer to kConfigOk is ignored.
    if (!e_delaynull() || !ifinichange()) return;
    if (ini_config()) AskTwo(kConfigOk);
}

void TmainForm::SpeedButton5Click() {
    TForm3 dialog(*services_.boxes, this);
    dialog.exec();
}

// --- one-key input ---

OneKeyInput& TmainForm::OneKey() {
    // BuildConfigPage calls this when it creates HotKeyPanel, so oneKey_ must already exist before
    // the pages are built.
    return oneKey_->Engine();
}

// A card counts as shown when the name label is not empty. The engine's print is the same
// PrintBtnClick that the print button runs.
void TmainForm::SetUpOneKey() {
    OneKeyInput& engine = OneKey();
    engine.isCardShown = [this] { return !l_Name->text().isEmpty(); };
    engine.shownCard = [this] { return road_->ShownCard().text; };
    engine.printCard = [this] { PrintBtnClick(); };
    engine.reportUnregistered = [this](const std::string& text) { ReportHotKeys(text); };
    // The answer to the confirmation box is discarded.
    HotKeyPanel->showConfirmation = [this](const QString& text) { services_.boxes->AskTwo(this, text); };
    HotKeyPanel->openItems = [this] {
        TOwnerItemFrm dialog(OneKey().OneKeyIni(), this);
        services_.runDialog(dialog);
    };
}

void TmainForm::ReportHotKeys(const std::string& text) {
    // Registration runs inside start-up, the show handling and page commands: the box comes afterwards,
    // once the window is on screen, and one box takes every report made until then.
    pendingHotKeyReports_ += (pendingHotKeyReports_.empty() ? "" : "\n") + text;
    // The queued call runs only after the current event handling has returned to the event loop.
    QMetaObject::invokeMethod(
        this, [this] { ShowNotices(); }, Qt::QueuedConnection);
}

void TmainForm::sb_SimpleTest1Click() {
    HotKeyPanel->sb_SimpleTest1Click();
}

void TmainForm::SpeedButton3Click() {
    HotKeyPanel->SpeedButton3Click();
}

void TmainForm::Button3Click() {
    HotKeyPanel->Button3Click();
}

// Keys are translated into the codes the two KeyPress handlers take: Backspace 8, Delete 127,
// Return or Enter 13, otherwise the single printable character. Control characters below 32 give
// 0. Returning true swallows the key, which happens for every rejected key and for Enter.
bool TmainForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == E_delaytime || watched == MaskE_page) {
        if (e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            const QString text = key->text();
            int code = 0;
            if (key->key() == Qt::Key_Backspace) code = 8;
            if (key->key() == Qt::Key_Delete) code = 127;
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) code = 13;
            if (code == 0 && text.size() == 1 && text[0].unicode() >= 32) code = text[0].unicode();
            // Keys without a character (arrows, Home, ...) move in the edit as usual.
            if (code == 0) return QWidget::eventFilter(watched, e);
            const bool pass = watched == E_delaytime ? E_delaytimeKeyPress(code) : MaskE_pageKeyPress(code);
            // On MaskE_page, Enter has already triggered the page jump inside MaskE_pageKeyPress
            // by the time it is swallowed here.
            return !pass || code == 13;
        }
        // The focus-out check is skipped while closing or hidden, so an empty delay does not raise
        // a box during shutdown.
        if (watched == E_delaytime && e->type() == QEvent::FocusOut && !closing_ && isVisible())
            E_delaytimeExit();
    }
    return QWidget::eventFilter(watched, e);
}
