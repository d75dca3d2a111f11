// The main window: construction, start-up, the reader messages and the page commands.
#include "TmainForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QFrame>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "CardPreviewTracker.h"
#include "HotKeyConfigPanel.h"
#include "OneKeyInput.h"
#include "Paths.h"
#include "PhotoRegion.h"
#include "QtText.h"
#include "TShowIDInfoFrm.h"
#include "WantedCompare.h"
#include "TImageBtn.h"
#include "TessivoMessages.h"
#include "reader/DeviceTest.h"
#include "reader/MainThreadMessenger.h"
#include "reader/ThReadCard.h"
#include "reader/WltDecoder.h"
#include "files/FileHelpers.h"
#include "settings/InOutJob.h"
#include "settings/SettingsFileFault.h"
#include "records/DateText.h"

namespace {

// The font of the card texts and the record grid, used when installed.
constexpr const char* kCardFontFamily = "方正宋体-人口信息";

// The window whose reads exit() tries once more.
TmainForm* gLiveForm = nullptr;

}  // namespace

TmainForm::TmainForm(TessivoServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), services_(std::move(services)) {
    services_.FillDefaults();
    oneKey_ = services_.oneKey(settings_.Path(), OneKeyInputPath());
    decoder_ = std::make_unique<WltDecoder>();
    compare_ = std::make_unique<WantedCompare>(db_.Connection());
    preview_ =
        std::make_unique<TShowIDInfoFrm>(*services_.faces, *services_.printSystem, services_.previewTimer());
    ShowIDInfoFrm = preview_.get();
    setWindowTitle(QString::fromUtf8(kCaption));
    BuildWindow();
    SetUpOneKey();
    SetUpCards();
    FormCreate();
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(&TmainForm::StorePendingReadsAtProgramExit); });
    gLiveForm = this;
}

TmainForm::~TmainForm() {
    if (gLiveForm == this) gLiveForm = nullptr;
    FormDestroy();
}

void TmainForm::StorePendingReadsAtProgramExit() {
    TmainForm* form = gLiveForm;
    if (!form || QThread::currentThread() != form->thread()) return;
    form->boxesGone_ = true;
    form->StorePendingReadsAtExit();
}

// --- start-up and shut-down ---

void TmainForm::FormCreate() {
    ReaderAborted = false;
    TimernowTimer();
    std::error_code ec;
    std::filesystem::remove(platform::JoinPath(platform::ExecutableDir(), "NotHavePath"), ec);

    dbPath_ = RecordsDatabase::DefaultPath();
    // Something at a settings name that may not be read (a FIFO, a link to a device, another user's
    // file): nothing starts and nothing is written over; once shown the window says why and closes.
    if (const auto fault = SettingsFileFault::Find({settings_.Path(), OneKeyInputPath(), InOutFilePath()})) {
        settingsFault_ = fault->Text();
        return;
    }
    // First-start values are the settings page's design state: automatic reading, display not kept,
    // reads stored, keep time 60 s.
    settings_.Open(RB_Save->isChecked(), RB_Keep->isChecked(), E_delaytime->text().toStdString(),
                   RB_Cyc->isChecked());
    if (settings_.StartValuesError() != 0) {
        // said once the window shows; the run ends with a status that tells a script so
        settingsNotSaved_ = SettingsNotSavedText(settings_.Path(), settings_.StartValuesError());
        exitStatus_ = kExitSettingsNotSaved;
    }
    settings_.ReadSys();
    settings_.ReadPortNum();  // kept for reference: the reader always starts at port 1
    dbPassword_ = settings_.ReadDbPass();
    db_.Open(dbPath_, dbPassword_);
    recordsFault_ = RecordsFaultText(db_.OpenState(), db_.FaultFile(), db_.OpenError());
    connect(Timernow, &QTimer::timeout, this, [this] {
        road_->StorePendingReads();
        db_.Connection().Checkpoint();
    });
    pager_ = std::make_unique<RecordPager>(db_.Connection());
    CardRoadView& view = *this;
    CardRoadActions& actions = *this;
    road_ = std::make_unique<CardRoad>(settings_, view, actions, *services_.faces);
    road_->SetPage(Page::ReadCard);
    // The record grid previews the record under the mouse with or without a reader.
    HookPreview();

    auto reader = std::make_unique<TTessivo>(1);
    sdkLoaded_ = reader->LoadSdk(sdkMessage_);
    ShowStatus(0, sdkMessage_);
    if (!sdkLoaded_) return;

    ShowStatus(0, kInitOk);
    messenger_ = std::make_unique<MainThreadMessenger>(
        [this](std::function<void()> work) {
            QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
        },
        [this](uint32_t msg, int64_t lParam) { WndProc(msg, lParam); });
    thread_ = std::make_unique<ThReadCard>(std::move(reader), *messenger_);
    thread_->SetReadingEnabled(reading_);
    road_->ClearShowMsg();
    Lab_name->setText(QString::fromUtf8(kCaption));
    ShowReadingPageLabel();
    previewTracker_->HookApplication();
    RegisterHotKeys(false);
}

void TmainForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TmainForm::FormShow() {
    if (!settingsFault_.empty()) {
        setEnabled(false);
        QMetaObject::invokeMethod(
            this, [this] { ShowNotices(); }, Qt::QueuedConnection);
        return;
    }
    SetReading(true);
    UseCardFont();
    setWindowTitle(QString::fromUtf8(kCaption));
    // Only the record reload is taken from other programs: the reader's messages come from the reader
    // thread alone, which waits while the window reads its card.
    bus_.SetHandler([this](uint32_t msg, int64_t, int64_t lParam) -> int64_t {
        return msg == WM_RELOAD_RECORDS ? WndProc(msg, lParam) : 0;
    });
    bus_.SetBringToFront([this] {
        showNormal();
        raise();
        activateWindow();
    });
    bus_.Register(kCaption);
    // A missing or unreadable print position prints at 50 mm, the first-start value.
    printX_ = settings_.ReadLeft().value_or(50);
    printY_ = settings_.ReadTop().value_or(50);
    ShowIDInfoFrm->Preview().SetPrintPosition(printX_, printY_);
    RegisterHotKeys(true);
    QMetaObject::invokeMethod(
        this, [this] { ShowNotices(); }, Qt::QueuedConnection);
    const int aotoJpg = settings_.ReadAotoJPG();
    road_->SetAotoJpg(aotoJpg);
    const std::string faces = platform::JoinPath(platform::ExecutableDir(), "JPG");
    if (aotoJpg == 1 && !MakeDirPath(faces)) facesFault_ = FacesFolderFaultText(faces);
}

void TmainForm::FormDestroy() {
    // Nothing is handled any more: a reader thread waiting in a send goes on at once, so the join below
    // waits at most for the reader call in progress.
    if (messenger_) messenger_->Close();
    if (thread_) {
        thread_->Terminate();
        thread_->Join();
    }
    bus_.Unregister();
}

void TmainForm::closeEvent(QCloseEvent* e) {
    // Closed by the desktop (Alt+F4): the exit command's question first.
    if (!closing_ && !ConfirmExit()) {
        e->ignore();
        return;
    }
    closing_ = true;
    SetReading(false);
    ShowWaitingNotices();  // the event loop ends with the window: notices not shown yet are shown now
    StorePendingReadsAtExit();
    // The preview is a window of its own: it must not outlive the program's window.
    ShowIDInfoFrm->CloseNow();
    e->accept();
}

void TmainForm::StorePendingReadsAtExit() {
    if (!road_ || road_->PendingReads() == 0 || std::exchange(pendingTriedAtExit_, true)) return;
    Timernow->stop();  // no more tries behind the box below, which says what becomes of the reads
    road_->StorePendingReads();
    // A lock's notice still waiting is overtaken by this last try: what stays unstored is named below.
    // The open notice (first while one shows) stays where it is.
    const auto from = notices_.begin() + (showingNotices_ && !notices_.empty() ? 1 : 0);
    notices_.erase(std::remove(from, notices_.end(), CardRoad::StoreLockedFault(dbPath_)), notices_.end());
    ShowWaitingNotices();  // a store that failed for another cause just now
    if (const size_t left = road_->PendingReads(); left > 0) {
        ShowOne(CardRoad::PendingLostFault(left, dbPath_));
        if (exitStatus_ == 0) exitStatus_ = kExitReadsNotSaved;
    }
}

// --- messages ---

int64_t TmainForm::WndProc(uint32_t msg, int64_t lParam) {
    // The reader is looked at only in the handlers of the reader thread's sends: the thread waits then
    // and cannot be freeing it. Other messages (the bus's reload) may arrive while the thread ends.
    const auto reader = [this] { return thread_ ? thread_->Reader() : nullptr; };
    switch (msg) {
        case WM_READER_RESULT:
            ++readerResults_;
            if (TTessivo* r = reader()) road_->OnReaderResult(lParam, *r);
            break;
        case WM_CARD_COMPLETE:
            if (TTessivo* r = reader()) road_->OnCardComplete(*r);
            break;
        case WM_READER_TEST:
            test();
            if (thread_) thread_->SetMode(ThReadCard::kModeRead);
            break;
        case WM_READER_STOPPED:
            closing_ = true;
            close();
            break;
        case WM_RELOAD_RECORDS:
            sb_AllRecClick();
            break;
        default:
            break;
    }
    return 0;
}

bool TmainForm::ReaderWaiting() const {
    return messenger_ && messenger_->WaitingSends() > 0;
}

void TmainForm::test() {
    R_TestInto->clear();
    if (thread_) thread_->SetMode(ThReadCard::kModeTest);
    TTessivo* reader = thread_ ? thread_->Reader() : nullptr;
    if (reader == nullptr) return;
    // the lines hold the reader's own texts: inserted as plain text (append would take markup in them)
    QTextCursor end(R_TestInto->document());
    end.movePosition(QTextCursor::End);
    for (const DeviceTestLine& line : RunDeviceTest(*reader, lab_StatusPort->text().toStdString())) {
        if (!R_TestInto->document()->isEmpty()) end.insertBlock();
        QTextCharFormat format;
        format.setForeground(line.failed ? Qt::red : Qt::black);
        end.insertText(Q(line.text), format);
    }
}

// --- CardRoadView and CardRoadActions ---

void TmainForm::ShowStatus(int line, const std::string& text) {
    if (line == 0) Lab_StatusMsg->setText(Q(text));
    if (line == 1) lab_StatusPort->setText(Q(text));
}

void TmainForm::ShowCard(const CardDisplay& d, const std::string& photoPath) {
    l_Name->setText(Q(d.name));
    l_Sex->setText(Q(d.sex));
    l_Nation->setText(Q(d.nation));
    l_Birthdau->setText(Q(d.birth));
    l_Address->setText(Q(d.address));
    l_IDCardNum->setText(Q(d.idNumber));
    l_CheckDepartment->setText(Q(d.authority));
    l_From->setText(Q(d.from));
    Lab_between->setText(Q(d.between));
    l_To->setText(Q(d.to));
    const QImage photo(Q(photoPath));
    Image_Photo->setPixmap(QPixmap::fromImage(photo));
    if (!photo.isNull()) {
        Image_Photo->setFixedSize(photo.size());
        Image_Photo->setMask(RegionFromBitmap(photo));
    }
    Panel_Photo->setVisible(true);
}

void TmainForm::ShowExtraAddress(const std::string& text) {
    l_addAddress1->setText(Q(text));
}

void TmainForm::ClearDisplay() {
    for (QLabel* label : {l_Name, l_Sex, l_Nation, l_Birthdau, l_Address, l_IDCardNum, l_CheckDepartment,
                          l_From, Lab_between, l_To, l_addAddress1})
        label->clear();
    Panel_Photo->setVisible(false);
}

void TmainForm::ShowMessage(const std::string& text) {
    ShowOne(text);
}

void TmainForm::ShowNotice(const std::string& text) {
    // The reader thread may be waiting for the handling that asks for the notice: its box opens from the
    // event loop once that handling has returned, and the loop of the open box goes on serving the reader.
    if (std::find(notices_.begin(), notices_.end(), text) != notices_.end()) return;
    notices_.push_back(text);
    if (notices_.size() == 1 && !showingNotices_)
        QMetaObject::invokeMethod(
            this, [this] { ShowWaitingNotices(); }, Qt::QueuedConnection);
}

void TmainForm::ShowWaitingNotices() {
    if (std::exchange(showingNotices_, true)) return;  // the earlier call shows what has come meanwhile
    while (!notices_.empty()) {
        ShowOne(notices_.front());
        notices_.pop_front();
    }
    showingNotices_ = false;
}

void TmainForm::StartDelayTimer(int ms) {
    TimerDelayClear->start(ms);
}

void TmainForm::StopDelayTimer() {
    TimerDelayClear->stop();
}

bool TmainForm::DelayTimerActive() const {
    return TimerDelayClear->isActive();
}

AppendResult TmainForm::StoreRead(const CardDataRecord& card, std::time_t readTime) {
    return db_.AppendReadHistory(card, readTime);
}

void TmainForm::SaveSamId(const std::string& text) {
    db_.SaveSAMID(text);
}

bool TmainForm::BmpToJpeg(const std::string& bmpPath, const std::string& jpgPath) {
    return services_.bmpToJpeg(bmpPath, jpgPath);
}

int TmainForm::FolderWriteError(const std::string& folder, size_t bytes) {
    return ::FolderWriteError(folder, bytes);
}

// --- pages ---

Page TmainForm::CurrentPage() const {
    return static_cast<Page>(Notebook1->currentIndex());
}

void TmainForm::SetReading(bool on) {
    reading_ = on;
    if (thread_) thread_->SetReadingEnabled(on);
}

bool TmainForm::PageGuards() {
    return e_delaynull() && pagechangeini();
}

void TmainForm::SetPage(Page page) {
    Notebook1->setCurrentIndex(static_cast<int>(page));
}

void TmainForm::ShowReadingPageLabel() {
    const bool automatic = settings_.CycRead();
    lab_page->setText(automatic ? QStringLiteral("读卡页面(自动读卡)")
                                : QStringLiteral("读卡页面(手工读卡)"));
    GIFImage->setVisible(automatic);
}

void TmainForm::SB_readcardClick() {
    SetReading(true);
    road_->ResetReadCount();
    if (!PageGuards()) return;
    road_->ArmManualRead();
    SetPage(Page::ReadCard);
    RegisterHotKeys(true);
}

void TmainForm::SB_findClick() {
    SetReading(false);
    if (!PageGuards()) return;
    // The rows that fit the grid below its title row.
    if (QLayout* layout = dbg_ShowInfo->parentWidget()->layout()) layout->activate();
    const int rowHeight = std::max(1, dbg_ShowInfo->verticalHeader()->defaultSectionSize());
    const int titleHeight = dbg_ShowInfo->horizontalHeader()->sizeHint().height();
    pager_->SetRowsPerPage((dbg_ShowInfo->height() - 2 * dbg_ShowInfo->frameWidth() - titleHeight) /
                           rowHeight);
    const QDateTime now = QDateTime::currentDateTime();
    DTP_StartDate->setDate(now.date().addDays(-1));
    DTP_EndDate->setDate(now.date().addDays(1));
    DTP_StartTime->setTime(now.time());
    DTP_EndTime->setTime(now.time());
    SetPage(Page::Find);
}

void TmainForm::SB_configClick() {
    OneKey().UnregisterFieldHotKeys();
    SetReading(false);
    repaint();
    if (!PageGuards()) return;
    SetPage(Page::Config);
    (settings_.SaveReadInfo() ? RB_Save : RB_NSave)->setChecked(true);
    (settings_.CycRead() ? RB_Cyc : RB_NCyc)->setChecked(true);
    (settings_.RemainMsg() ? RB_Keep : RB_NKeep)->setChecked(true);
    Panel_Keep->setEnabled(settings_.CycRead());
    Panel_Delay->setEnabled(settings_.CycRead() && settings_.RemainMsg());
    E_delaytime->setText(Q(settings_.CycTime()));
    HotKeyPanel->LoadEdits();
}

void TmainForm::SB_aboutClick() {
    if (!PageGuards()) return;
    services_.boxes->ShowAbout(this);
}

void TmainForm::SpeedButton2Click() {
    SetPage(Page::Black);
}

void TmainForm::Notebook1PageChanged() {
    const Page page = CurrentPage();
    Lab_name->setText(QString::fromUtf8(kCaption));
    road_->SetPage(page);
    const bool readCard = page == Page::ReadCard;
    Lab_StatusMsg->setVisible(readCard);
    lab_StatusPort->setVisible(readCard);
    Lab_FindConfig->setVisible(!readCard);
    if (!readCard) GIFImage->setVisible(false);
    switch (page) {
        case Page::ReadCard:
            ShowReadingPageLabel();
            break;
        case Page::Find:
            lab_page->setText(QStringLiteral("查询页面"));
            Lab_FindConfig->setText(settings_.SaveReadInfo() ? QStringLiteral("当前设置:存储当前读卡记录")
                                                             : QStringLiteral("当前设置:不存储当前读卡记录"));
            sb_AllRecClick();
            break;
        case Page::Config:
            R_TestInto->clear();  // the reader's device test writes here
            lab_page->setText(QStringLiteral("设置页面"));
            Lab_FindConfig->setText(QStringLiteral("参数配置若修改,请按确定保存。"));
            break;
        case Page::Black:
            lab_page->setText(QStringLiteral("黑名单页面"));
            Lab_FindConfig->clear();
            if (blackPageOpened_) blackPageOpened_();
            break;
    }
    lastPageIndex_ = Notebook1->currentIndex();
}

void TmainForm::ImageBtn1Click() {
    showMinimized();
}

void TmainForm::IMG_ExitClick() {
    if (!ConfirmExit()) return;
    closing_ = true;
    close();
}

bool TmainForm::ConfirmExit() {
    const bool wasReading = reading_;
    SetReading(false);
    if (!PageGuards() || !AskTwo(kAskExit)) {
        // Staying: reading goes on as it did before.
        SetReading(wasReading);
        return false;
    }
    if (thread_) thread_->Terminate();
    return true;
}

void TmainForm::TimernowTimer() {
    Lab_timenow->setText(Q(DateTimeText(std::time(nullptr))));
}

// --- helpers ---

std::string TmainForm::RecordsFaultText(RecordsDatabase::State state, const std::string& path, int error) {
    switch (state) {
        case RecordsDatabase::State::ReadWrite:
            return {};
        case RecordsDatabase::State::ReadOnly:
            return "读卡记录文件无法写入(" + (error != 0 ? ErrnoText(error) : std::string("文件或所在文件夹只读")) +
                   "):\n" + path +
                   "\n已有记录可以查询,新读的卡不会保存。";
        case RecordsDatabase::State::NotReadable:
            return "读卡记录文件无法打开(数据库密码错误,或不是读卡记录文件):\n" + path +
                   "\n记录无法查询,新读的卡不会保存。";
        case RecordsDatabase::State::NotCreated:
            return "读卡记录文件无法创建(" +
                   (error != 0 ? ErrnoText(error) : std::string("请检查所在文件夹")) + "):\n" + path +
                   "\n新读的卡不会保存。";
        case RecordsDatabase::State::Refused:
            return "读卡记录文件无法打开(不是本用户的普通文件,可能是链接、管道或文件夹):\n" + path +
                   "\n记录无法查询,新读的卡不会保存。";
        case RecordsDatabase::State::Failed:
            break;
    }
    return "读卡记录文件无法打开:\n" + path + "\n记录无法查询,新读的卡不会保存。";
}

std::string TmainForm::AlreadyRunningText(const std::string& folder) {
    return "读卡程序已在此文件夹中运行:\n" + folder + "\n同一文件夹中只能运行一个读卡程序，本次启动已结束。";
}

std::string TmainForm::LockFileTakenText(const std::string& lockFile) {
    return "读卡程序的锁文件不是本用户的文件(可能是链接):\n" + lockFile +
           "\n请删除该文件后再启动，本次启动已结束。";
}

std::string TmainForm::SettingsNotSavedText(const std::string& path, int error) {
    return "设置文件无法保存(" + ErrnoText(error) + "):\n" + path + "\n读卡程序以默认设置运行。";
}

std::string TmainForm::FacesFolderFaultText(const std::string& path) {
    return "卡面照片文件夹无法使用(不是本用户的文件夹,可能是链接):\n" + path + "\n卡面照片不会保存。";
}

void TmainForm::ShowNotices() {
    if (!isVisible() || closing_) return;
    if (!settingsFault_.empty()) {
        ShowOne(settingsFault_);
        exitStatus_ = kExitSettingsRefused;
        closing_ = true;
        close();
        return;
    }
    if (!settingsNotSaved_.empty()) ShowOne(std::exchange(settingsNotSaved_, {}));
    if (!recordsFault_.empty()) ShowOne(std::exchange(recordsFault_, {}));
    if (!facesFault_.empty()) ShowOne(std::exchange(facesFault_, {}));
    if (!pendingHotKeyReports_.empty()) ShowOne(std::exchange(pendingHotKeyReports_, {}));
}

void TmainForm::ShowOne(const std::string& text) {
    if (boxesGone_) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    services_.boxes->ShowOne(this, Q(text));
}

bool TmainForm::AskTwo(const std::string& text) {
    return services_.boxes->AskTwo(this, Q(text)) == 1;
}

void TmainForm::RegisterHotKeys(bool items) {
    OneKey().RegisterFieldHotKeys();
    if (items) OneKey().RegisterItemHotKeys();
}

void TmainForm::UseCardFont() {
    if (!QFontDatabase::families().contains(QString::fromUtf8(kCardFontFamily))) return;
    for (QWidget* w : std::initializer_list<QWidget*>{dbg_ShowInfo, E_SearchName, l_Name, l_Address,
                                                      l_addAddress1, E_SearchAddr}) {
        QFont f = w->font();
        f.setFamily(QString::fromUtf8(kCardFontFamily));
        w->setFont(f);
    }
}
