#pragma once
// Tessivo's main window "rozuvavadoza": a borderless window with a picture title bar, the page buttons
// on the left and the notebook of four pages: "readcard" (the card on screen, printing), "find" (the
// record grid with search, paging, deleting, printing, export and import), "config" (reading mode,
// storing, keep time, hot-key edits) and "black" (the wanted-persons table, reached by a hidden button).
// Status line, port line and clock run along the bottom. The records file itself holds every stored read
// (SqlDatabase); what is left in its WAL (reads an export's older view held back, rows another program
// such as the import program wrote) is copied into it at each clock tick, never waiting for a reader.
// Reads another program's lock kept out of the records are stored at the clock ticks once it has passed.
//
// Start-up (FormCreate, in the constructor): settings from Quillet.ini, the records database, the reader
// SDK and the reader thread; FormShow runs when the window is first shown. The card road itself (reader
// messages, display, storing, face JPEG) is CardRoad; this window is its view. Every handler is a public
// method under its own name, so tests drive the window without clicking.
//
// One-key input: the card-field hot keys are registered at the end of start-up, field and item hot keys
// when the window is shown and when the readcard page is chosen; the config page drops the field hot
// keys and edits them in its hot-key panel. A hot key types the card on screen into the program that has
// the keyboard focus.
//
// The find page previews the record under the mouse in the floating card window (TShowIDInfoFrm) once
// the mouse has rested on its row for 1500 ms; an application-wide event filter closes it on a click or
// a mouse move elsewhere. The page exports photos and Excel workbooks; the hidden compare button checks
// the card on screen against the wanted-persons list, whose matches the hidden "black" page lists.
//
// Other programs reach the window over the message bus under its caption: WM_RELOAD_RECORDS reloads the
// record list. Outside services (message boxes, file dialogs, program starts, Pennalo, the JPEG
// conversion, the grid print preview, one-key input's desktop and the preview's timers) come in
// TessivoServices. GUI thread only.
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "BusWindow.h"
#include "TessivoServices.h"
#include "records/RecordPager.h"
#include "records/RecordsDatabase.h"
#include "road/CardRoad.h"
#include "settings/IniStruct.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QTimeEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QTimer;
class QAction;
class BlackPageWidget;
class CardPreviewTracker;
class HotKeyConfigPanel;
class MainThreadMessenger;
class TShowIDInfoFrm;
class WantedCompare;
class WltDecoder;
class TImageBtn;
class TImageTitle;
class ThReadCard;

class TmainForm : public QWidget, private CardRoadView, private CardRoadActions {
    Q_OBJECT

public:
    // Texts of the window.
    static constexpr const char* kCaption = "rozuvavadoza";
    static constexpr const char* kApplicationTitle = "deviriz";
    static constexpr const char* kExportWindow = "XML数据导出";
    static constexpr const char* kImportWindow = "XML数据导入";
    static constexpr const char* kNothingToExport = " 当前无可导出数据!";
    // A job the export resp. import command could not write into the job file InOut.ini: %1 why, %2 the
    // file.
    static constexpr const char* kJobNotWritten = " 导出任务未能写入导出任务文件(%1):\n%2";
    static constexpr const char* kImportJobNotWritten = " 导入任务未能写入导出任务文件(%1):\n%2";
    // The export and import programs beside the executable: %1 the program's kind, %2 the folder, %3 its
    // file name resp. full path.
    static constexpr const char* kExportProgram = "导出程序";
    static constexpr const char* kImportProgram = "导入程序";
    static constexpr const char* kProgramNotInstalled = " 未安装%1：执行文件所在的文件夹 %2 中没有 %3。";
    static constexpr const char* kProgramNotStarted = " 无法启动%1 %2。";
    static constexpr const char* kAskExit = "  是否确定退出?";
    static constexpr const char* kAskSaveConfig = " 参数配置已修改,是否保存?";
    static constexpr const char* kKeepTimeEmpty = " 自定义保留信息时间不能为空";
    static constexpr const char* kConfigSaved = "参数配置修改成功.";
    // A settings save that wrote nothing: %1 why, %2 the settings file.
    static constexpr const char* kConfigNotSaved = "参数配置未能保存(%1):\n%2\n设置未改变。";
    static constexpr const char* kConfigOk = "    配置成功!";
    static constexpr const char* kInitOk = "初始化成功";

    // What the user is told about a records file found in `state` at start-up (UTF-8, naming the file: for
    // RecordsDatabase::State::Refused the refused side file; for a file that could not be created, the
    // cause: the errno value error, 0 when unknown); empty when it can be read and written.
    static std::string RecordsFaultText(RecordsDatabase::State state, const std::string& path, int error = 0);
    // What the user is told when the card-face folder JPG is no folder of the user (a link, say).
    static std::string FacesFolderFaultText(const std::string& path);
    // What a second Tessivo started on the folder of a running one says before it ends.
    static std::string AlreadyRunningText(const std::string& folder);
    // What Tessivo says before it ends when something other than a lock file of the user's own stands at
    // the name of the folder's lock file (InstanceLock::NameTaken): another user's file, a link, ...
    static std::string LockFileTakenText(const std::string& lockFile);
    // What the user is told when the settings file could not take the first-start settings (the errno
    // value error says why): the program runs on the default settings.
    static std::string SettingsNotSavedText(const std::string& path, int error);

    // The program's exit status: 0 after a normal run; kExitSettingsRefused when a settings or job file
    // may not be used (the window said so and closed), kExitSettingsNotSaved when the settings could not be
    // saved (the window said so, and ran on the default settings), kExitReadsNotSaved when cards read
    // while another program locked the records were still not stored at the exit (the window said so);
    // kExitAlreadyRunning when another Tessivo runs on the same folder, kExitLockFileTaken when the
    // folder's lock file may not be used (main said so and ended).
    static constexpr int kExitSettingsRefused = 1;
    static constexpr int kExitSettingsNotSaved = 1;
    static constexpr int kExitReadsNotSaved = 1;
    static constexpr int kExitAlreadyRunning = 2;
    static constexpr int kExitLockFileTaken = 1;
    int ExitStatus() const { return exitStatus_; }

    explicit TmainForm(TessivoServices services = {}, QWidget* parent = nullptr);
    ~TmainForm() override;

    // Start-up and shut-down.
    void FormCreate();
    void FormShow();
    void FormDestroy();

    // Reader and outside messages; the return value is the bus answer.
    int64_t WndProc(uint32_t msg, int64_t lParam);
    void test();

    // Pages.
    void SB_readcardClick();
    void SB_findClick();
    void SB_configClick();
    void SB_aboutClick();
    void SpeedButton2Click();
    void Notebook1PageChanged();
    void ImageBtn1Click();
    void IMG_ExitClick();
    void TimernowTimer();

    // Readcard page.
    void PrintBtnClick();
    void SpeedButton1Click();  // compare with the wanted-persons list

    // Find page.
    void sb_AllRecClick();
    void sb_SearchRecClick();
    void But_priorClick();
    void But_nextClick();
    // A key typed into the page edit; false when it is swallowed.
    bool MaskE_pageKeyPress(int key);
    void ppmdeleteClick();
    void ppmdeleteallClick();
    void ppm_printClick();
    void ppmoutdataClick();
    void ppmindataClick();
    void SB_updateClick();
    void cb_SearchStartDateTimeClick();
    void cb_SearchEndDateTimeClick();
    void cb_SearchIDNumClick();
    void cb_SearchNameClick();
    void SexChBoxClick();
    void AddrChBoxClick();
    void cb_searchCityClick();
    void OutFileBtnClick();
    void OutData2ExcelBtnClick();
    // Shows page p of the record query in the grid (showdata).
    void showdata(int page);
    void ShowCurrentPage();

    // Config page.
    void RB_CycClick();
    void RB_NCycClick();
    void RB_KeepClick();
    void RB_NKeepClick();
    bool E_delaytimeKeyPress(int key);
    void E_delaytimeExit();
    void SB_SureClick();
    void SpeedButton5Click();
    // Guards of the page commands: false stops the command. pagechangeini stops it when the changes were
    // to be saved and could not be: the page keeps the choices on screen.
    bool e_delaynull();
    bool pagechangeini();
    bool ifinichange();
    // Saves the page's choices and says whether it did; a failed save names its cause and changes nothing.
    bool ini_config();
    void sb_SimpleTest1Click();  // save the hot keys
    void SpeedButton3Click();    // clear the hot-key edits
    void Button3Click();         // one-key input items (SpeedButton4)

    // Black page.
    void Button1Click();  // delete the current row
    void Button2Click();  // delete every row

    // Status line 0 (messages) or 1 (port).
    void ShowStatus(int line, const std::string& text) override;

    // State for tests and for the pieces built on top.
    CardRoad& Road() { return *road_; }
    const CardDataRecord& ShownCard() const { return road_->ShownCard(); }
    RecordPager& Records() { return *pager_; }
    RecordsDatabase& Database() { return db_; }
    IniStruct& Settings() { return settings_; }
    ThReadCard* ReaderThread() const { return thread_.get(); }
    Page CurrentPage() const;
    int PrintX() const { return printX_; }
    int PrintY() const { return printY_; }
    // The record ID of a grid row; -1 when there is none.
    long long RecordIdAt(int row) const;
    // WM_READER_RESULT messages handled so far.
    long long ReaderResults() const { return readerResults_; }
    // True while the reader thread waits for this window to handle its message.
    bool ReaderWaiting() const;
    const std::string& SdkMessage() const { return sdkMessage_; }
    OneKeyInput& OneKey();
    // The card preview's hover tracking; null until start-up has hooked the application's events.
    CardPreviewTracker* PreviewTracker() const { return previewTracker_.get(); }
    void SetBlackPageOpened(std::function<void()> opened) { blackPageOpened_ = std::move(opened); }

    // Controls.
    TImageTitle* Title = nullptr;
    QLabel* Lab_name = nullptr;
    TImageBtn* ImageBtn1 = nullptr;
    TImageBtn* IMG_Exit = nullptr;
    QPushButton* SB_readcard = nullptr;
    QPushButton* SB_find = nullptr;
    QPushButton* SB_config = nullptr;
    QPushButton* SB_about = nullptr;
    QPushButton* SB_close = nullptr;
    QPushButton* SB_update = nullptr;     // hidden
    QPushButton* SpeedButton2 = nullptr;  // hidden: the black page
    QLabel* lab_page = nullptr;
    QLabel* GIFImage = nullptr;
    QLabel* Lab_FindConfig = nullptr;
    QLabel* Lab_StatusMsg = nullptr;
    QLabel* lab_StatusPort = nullptr;
    QLabel* Lab_timenow = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    // readcard
    QLabel* l_Name = nullptr;
    QLabel* l_Sex = nullptr;
    QLabel* l_Nation = nullptr;
    QLabel* l_Birthdau = nullptr;
    QLabel* l_Address = nullptr;
    QLabel* l_IDCardNum = nullptr;
    QLabel* l_CheckDepartment = nullptr;
    QLabel* l_From = nullptr;
    QLabel* Lab_between = nullptr;
    QLabel* l_To = nullptr;
    QLabel* l_addAddress1 = nullptr;
    QFrame* Panel_Photo = nullptr;
    QLabel* Image_Photo = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* SpeedButton1 = nullptr;  // hidden: wanted-person compare
    // find
    QCheckBox* cb_SearchStartDateTime = nullptr;
    QCheckBox* cb_SearchEndDateTime = nullptr;
    QCheckBox* cb_SearchIDNum = nullptr;
    QCheckBox* cb_SearchName = nullptr;
    QCheckBox* SexChBox = nullptr;
    QCheckBox* AddrChBox = nullptr;
    QCheckBox* cb_searchCity = nullptr;  // hidden
    QDateEdit* DTP_StartDate = nullptr;
    QDateEdit* DTP_EndDate = nullptr;
    QTimeEdit* DTP_StartTime = nullptr;  // hidden
    QTimeEdit* DTP_EndTime = nullptr;    // hidden
    QLineEdit* E_SearchIDNum = nullptr;
    QLineEdit* E_SearchName = nullptr;
    QComboBox* CB_Sex = nullptr;
    QLineEdit* E_SearchAddr = nullptr;
    QComboBox* CB_City = nullptr;  // hidden
    QPushButton* sb_SearchRec = nullptr;
    QPushButton* sb_AllRec = nullptr;
    QTableWidget* dbg_ShowInfo = nullptr;
    QLabel* l_SearchRecCount = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* But_prior = nullptr;
    QPushButton* But_next = nullptr;
    QLineEdit* MaskE_page = nullptr;
    QPushButton* SB_delete = nullptr;
    QPushButton* SB_deleteall = nullptr;
    QPushButton* SB_Printdata = nullptr;
    QPushButton* SB_Outdata = nullptr;
    QPushButton* SB_Indata = nullptr;
    QPushButton* OutFileBtn = nullptr;
    QPushButton* OutData2ExcelBtn = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* ppmCurrent = nullptr;  // "当前数据"
    // config
    QRadioButton* RB_Cyc = nullptr;
    QRadioButton* RB_NCyc = nullptr;
    QRadioButton* RB_Save = nullptr;
    QRadioButton* RB_NSave = nullptr;
    QRadioButton* RB_Keep = nullptr;
    QRadioButton* RB_NKeep = nullptr;
    QFrame* Panel_Keep = nullptr;
    QFrame* Panel_Delay = nullptr;
    QLineEdit* E_delaytime = nullptr;
    QPushButton* SB_Sure = nullptr;
    QPushButton* SpeedButton5 = nullptr;  // print settings
    HotKeyConfigPanel* HotKeyPanel = nullptr;
    QLineEdit* Edit1 = nullptr;  // IdKey
    QLineEdit* Edit2 = nullptr;  // NameKey
    QLineEdit* Edit3 = nullptr;  // AddrKey
    QLineEdit* Edit4 = nullptr;  // PrintKey
    QLineEdit* Edit5 = nullptr;  // SexKey
    QLineEdit* Edit6 = nullptr;  // BirthKey
    QLineEdit* Edit7 = nullptr;  // DepartmentKey
    QLineEdit* Edit8 = nullptr;  // ValidateKey
    QLineEdit* Edit9 = nullptr;  // NationKey
    QPushButton* sb_SimpleTest1 = nullptr;
    QPushButton* SpeedButton3 = nullptr;
    QPushButton* SpeedButton4 = nullptr;
    QTextEdit* R_TestInto = nullptr;
    // black
    BlackPageWidget* BlackPage = nullptr;
    QTableWidget* DBGridEh1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    QTimer* TimerDelayClear = nullptr;
    QTimer* Timernow = nullptr;
    // The floating card preview (a top-level window of its own).
    TShowIDInfoFrm* ShowIDInfoFrm = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // CardRoadView
    void ShowCard(const CardDisplay& display, const std::string& photoPath) override;
    void ShowExtraAddress(const std::string& text) override;
    void ClearDisplay() override;
    void ShowMessage(const std::string& text) override;
    void ShowNotice(const std::string& text) override;
    void StartDelayTimer(int ms) override;
    void StopDelayTimer() override;
    bool DelayTimerActive() const override;
    // CardRoadActions
    AppendResult StoreRead(const CardDataRecord& card, std::time_t readTime) override;
    void SaveSamId(const std::string& text) override;
    bool BmpToJpeg(const std::string& bmpPath, const std::string& jpgPath) override;
    int FolderWriteError(const std::string& folder, size_t bytes) override;

    void BuildWindow();
    QWidget* BuildReadCardPage();
    QWidget* BuildFindPage();
    QWidget* BuildConfigPage();
    QWidget* BuildBlackPage();
    void SetReading(bool on);
    // Runs the page command's two guards; false stops the command.
    bool PageGuards();
    void SetPage(Page page);
    void ShowReadingPageLabel();
    void FillGrid();
    void ShowOne(const std::string& text);
    bool AskTwo(const std::string& text);
    void RegisterHotKeys(bool items);
    // Hot keys that could not be registered: a message box once the window is shown.
    void ReportHotKeys(const std::string& text);
    // The notices of start-up (records file, hot keys), each in its box, once the window is shown; a
    // settings file that may not be used is said alone, and then the window closes.
    void ShowNotices();
    void SetUpOneKey();
    void SetUpCards();
    void HookPreview();
    void UseCardFont();
    // A window found on the bus under title is brought to the front: true when there was one.
    bool BringWindowToFront(const char* title);
    bool StartBesideMe(const char* program);
    // The export or import program (kind: kExportProgram, kImportProgram) beside the executable: false,
    // after saying so, when it is not there.
    bool HelperInstalled(const char* program, const char* kind);
    // Starts it; false when it does not start, which SayNotStarted tells the user.
    bool StartHelper(const char* program);
    void SayNotStarted(const char* program, const char* kind);
    // Says that a job could not be written (text: kJobNotWritten or kImportJobNotWritten) and why.
    void SayJobNotWritten(const char* text, int error);
    // The exit question with its guards; true (with the reader thread told to end) when confirmed.
    bool ConfirmExit();
    // At the end: reads still kept out of the records by a lock are tried once more, and what stays
    // unstored is named in a box.
    void StorePendingReadsAtExit();
    // Shows the card road's notices one box after the other, oldest first, until none is left; called
    // from the event loop (or at the end), never inside the handling of a reader message.
    void ShowWaitingNotices();
    // Called by exit() (the window system ends the program that way when the X session ends): the reads
    // still kept are tried once more, on the window's thread, with what stays said on standard error.
    static void StorePendingReadsAtProgramExit();

    TessivoServices services_;
    IniStruct settings_;
    RecordsDatabase db_;
    std::unique_ptr<RecordPager> pager_;
    std::unique_ptr<CardRoad> road_;
    std::unique_ptr<MainThreadMessenger> messenger_;
    std::unique_ptr<ThReadCard> thread_;
    std::unique_ptr<OneKeyDesktop> oneKey_;
    std::unique_ptr<TShowIDInfoFrm> preview_;
    std::unique_ptr<WltDecoder> decoder_;
    std::unique_ptr<WantedCompare> compare_;
    std::unique_ptr<CardPreviewTracker> previewTracker_;
    platform::winmsg::BusWindow bus_;
    std::function<void()> blackPageOpened_;
    std::string dbPath_;
    std::string dbPassword_;
    std::string sdkMessage_;
    std::string pendingHotKeyReports_;
    std::string recordsFault_;         // the records file's fault, until it has been shown
    std::string settingsFault_;        // a settings file that may not be used: said once shown, then the end
    std::string settingsNotSaved_;     // the first-start settings could not be saved, until it has been shown
    std::string facesFault_;           // the card-face folder's fault, until it has been shown
    std::deque<std::string> notices_;  // the card road's notices: the open one first, then those waiting
    bool showingNotices_ = false;      // ShowWaitingNotices runs (its box is open)
    bool sdkLoaded_ = false;
    bool shown_ = false;
    bool closing_ = false;
    bool pendingTriedAtExit_ = false;
    bool boxesGone_ = false;  // the program is ending without its windows: messages go to standard error
    int exitStatus_ = 0;
    bool checkingDelay_ = false;
    bool reading_ = false;
    int printX_ = 50;
    int printY_ = 50;
    int lastPageIndex_ = 0;
    long long readerResults_ = 0;
};
