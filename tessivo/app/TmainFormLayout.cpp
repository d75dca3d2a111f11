// The main window's controls and their layout.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "BlackPageWidget.h"
#include "ButtonPictures.h"
#include "CardFonts.h"
#include "HotKeyCaptureEdit.h"
#include "HotKeyConfigPanel.h"
#include "TImageBtn.h"
#include "TImageTitle.h"
#include "TmainForm.h"
#include "WrappedTextLabel.h"

namespace {

// The window is fixed at this size in BuildWindow, so the user cannot resize it.
constexpr int kWindowWidth = 900;
constexpr int kWindowHeight = 600;

// The "宋体" of the forms.
QFont FormFont(int pointSize, bool bold = false) {
    QFont font;
    font.setFamilies(pennalo::SongTiFamilies());
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #2f5d8c;"));
    return label;
}

// Values can be selected with the mouse, so card text can be copied out of the window.
QLabel* Value(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(FormFont(12, true));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A card text that may take several lines (the addresses).
QLabel* LongValue(QWidget* parent) {
    // Unlike Value, these labels are not made selectable with the mouse.
    auto* label = new WrappedTextLabel(parent);
    label->setFont(FormFont(12, true));
    return label;
}

QPushButton* NavButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    // NoFocus means clicking a navigation button leaves keyboard focus where it was.
    b->setFixedSize(96, 36);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// The picture beside the page label while automatic reading runs: a card under a reader's light.
QPixmap ReadingPicture() {
    // The picture is drawn in code: a 28 by 14 rounded card at (2, 8) and an 8-pixel circle at
    // (30, 2) on a 40 by 24 transparent pixmap.
    QPixmap p(40, 24);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(0x4a, 0x7e, 0xb3));
    g.setPen(Qt::NoPen);
    g.drawRoundedRect(QRectF(2, 8, 28, 14), 2, 2);
    g.setBrush(QColor(0x3c, 0xb3, 0x71));
    g.drawEllipse(QRectF(30, 2, 8, 8));
    return p;
}

}  // namespace

// The window is built as a title bar, a navigation column, a page row, the stacked pages and a
// status row. The order of addWidget calls on Notebook1 fixes page indices 0 to 3. The page
// builders run before the plain-text pass at the end, so their labels are covered too, including
// the black page's once Notebook1 reparents it.
void TmainForm::BuildWindow() {
    setObjectName(QStringLiteral("mainForm"));
    setFixedSize(kWindowWidth, kWindowHeight);
    setFont(FormFont(10));
    // The #mainForm selector limits this background and border to the window itself rather than
    // its children.
    setStyleSheet(QStringLiteral("#mainForm { background: #eef3f9; border: 1px solid #2f5d8c; }"));

    Title = new TImageTitle(this);
    Title->setFixedHeight(34);
    Title->setAutoFillBackground(true);
    Title->setStyleSheet(QStringLiteral("background: #2f5d8c;"));
    Lab_name = new QLabel(QString::fromUtf8(kCaption), Title);
    Lab_name->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    Lab_name->setFont(FormFont(12, true));
    // Mouse presses on the caption pass through to Title underneath.
    Lab_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    ImageBtn1 = new TImageBtn(Title);
    SetButtonPictures(*ImageBtn1, ButtonGlyph::Minimise);
    IMG_Exit = new TImageBtn(Title);
    SetButtonPictures(*IMG_Exit, ButtonGlyph::Close);
    auto* titleRow = new QHBoxLayout(Title);
    titleRow->setContentsMargins(10, 0, 6, 0);
    titleRow->addWidget(Lab_name);
    titleRow->addStretch();
    titleRow->addWidget(ImageBtn1);
    titleRow->addWidget(IMG_Exit);

    auto* nav = new QWidget(this);
    nav->setFixedWidth(112);
    SB_readcard = NavButton(QStringLiteral("读卡"), nav);
    SB_find = NavButton(QStringLiteral("查询"), nav);
    SB_config = NavButton(QStringLiteral("设置"), nav);
    SB_about = NavButton(QStringLiteral("关于"), nav);
    SB_close = NavButton(QStringLiteral("退出"), nav);
    SB_update = NavButton(QStringLiteral("升级"), nav);
    SpeedButton2 = NavButton(QStringLiteral("黑名单"), nav);
    // These two buttons are hidden but keep their place in the column and their connections below.
    SB_update->hide();
    SpeedButton2->hide();
    auto* navColumn = new QVBoxLayout(nav);
    navColumn->setContentsMargins(8, 12, 8, 12);
    navColumn->setSpacing(10);
    for (QPushButton* b : {SB_readcard, SB_find, SB_config, SB_about, SB_close, SB_update, SpeedButton2})
        navColumn->addWidget(b);
    navColumn->addStretch();

    lab_page = new QLabel(this);
    lab_page->setFont(FormFont(11, true));
    GIFImage = new QLabel(this);
    GIFImage->setPixmap(ReadingPicture());
    Lab_FindConfig = new QLabel(this);
    Lab_FindConfig->setStyleSheet(QStringLiteral("color: #8a5a00;"));
    // Lab_FindConfig starts hidden; its text and visibility are not set anywhere in this document.
    Lab_FindConfig->hide();
    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(lab_page);
    pageRow->addWidget(GIFImage);
    pageRow->addStretch();
    pageRow->addWidget(Lab_FindConfig);

    Notebook1 = new QStackedWidget(this);
    Notebook1->addWidget(BuildReadCardPage());
    Notebook1->addWidget(BuildFindPage());
    Notebook1->addWidget(BuildConfigPage());
    Notebook1->addWidget(BuildBlackPage());

    Lab_StatusMsg = new QLabel(this);
    lab_StatusPort = new QLabel(this);
    Lab_timenow = new QLabel(this);
    Lab_StatusMsg->setMinimumWidth(300);
    lab_StatusPort->setMinimumWidth(120);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(Lab_StatusMsg);
    statusRow->addWidget(lab_StatusPort);
    statusRow->addStretch();
    statusRow->addWidget(Lab_timenow);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(6, 8, 12, 8);
    right->addLayout(pageRow);
    right->addWidget(Notebook1, 1);
    right->addLayout(statusRow);
    auto* bodyRow = new QHBoxLayout;
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->addWidget(nav);
    bodyRow->addLayout(right, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);
    outer->addWidget(Title);
    outer->addLayout(bodyRow, 1);

    // TimerDelayClear runs every 10 seconds but is not started here; its timeout goes to road_.
    // Timernow ticks every second from construction on.
    TimerDelayClear = new QTimer(this);
    TimerDelayClear->setInterval(10000);
    Timernow = new QTimer(this);
    Timernow->setInterval(1000);
    Timernow->start();

    connect(SB_readcard, &QPushButton::clicked, this, &TmainForm::SB_readcardClick);
    connect(SB_find, &QPushButton::clicked, this, &TmainForm::SB_findClick);
    connect(SB_config, &QPushButton::clicked, this, &TmainForm::SB_configClick);
    connect(SB_about, &QPushButton::clicked, this, &TmainForm::SB_aboutClick);
    connect(SB_close, &QPushButton::clicked, this, &TmainForm::IMG_ExitClick);
    connect(SB_update, &QPushButton::clicked, this, &TmainForm::SB_updateClick);
    connect(SpeedButton2, &QPushButton::clicked, this, &TmainForm::SpeedButton2Click);
    connect(ImageBtn1, &TImageBtn::clicked, this, &TmainForm::ImageBtn1Click);
    connect(IMG_Exit, &TImageBtn::clicked, this, &TmainForm::IMG_ExitClick);
    // Page changes are routed to Notebook1PageChanged.
    connect(Notebook1, &QStackedWidget::currentChanged, this, &TmainForm::Notebook1PageChanged);
    connect(TimerDelayClear, &QTimer::timeout, this, [this] { road_->TimerDelayClearTimer(); });
    connect(Timernow, &QTimer::timeout, this, &TmainForm::TimernowTimer);

    // Card texts, records, file names and reader messages are shown exactly as they are, never as markup.
    for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

// The read-card page is a white card frame holding the field grid and a hidden photo panel, with
// the compare and print buttons centred below. The card is 560 wide and at least 340 tall.
QWidget* TmainForm::BuildReadCardPage() {
    auto* page = new QWidget;
    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("CardPanel"));
    card->setStyleSheet(
        QStringLiteral("#CardPanel { background: white; border: 1px solid #9db5d0; border-radius: 8px; }"));
    // as tall as the longest card texts need
    card->setFixedWidth(560);
    card->setMinimumHeight(340);

    l_Name = Value(card);
    l_Sex = Value(card);
    l_Nation = Value(card);
    l_Birthdau = Value(card);
    l_Address = LongValue(card);
    l_IDCardNum = Value(card);
    l_CheckDepartment = Value(card);
    l_From = Value(card);
    Lab_between = Value(card);
    l_To = Value(card);
    l_addAddress1 = LongValue(card);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // row++ runs on the last widget of each grid row, so the order of these calls decides the row
    // each field lands in.
    int row = 0;
    grid->addWidget(Caption(QStringLiteral("姓    名"), card), row, 0);
    grid->addWidget(l_Name, row++, 1, 1, 3);
    grid->addWidget(Caption(QStringLiteral("性    别"), card), row, 0);
    grid->addWidget(l_Sex, row, 1);
    grid->addWidget(Caption(QStringLiteral("民族"), card), row, 2);
    grid->addWidget(l_Nation, row++, 3);
    grid->addWidget(Caption(QStringLiteral("出    生"), card), row, 0);
    grid->addWidget(l_Birthdau, row++, 1, 1, 3);
    // Top alignment keeps the caption level with the first line of a multi-line address.
    grid->addWidget(Caption(QStringLiteral("住    址"), card), row, 0, Qt::AlignTop);
    grid->addWidget(l_Address, row++, 1, 1, 3);
    grid->addWidget(Caption(QStringLiteral("公民身份号码"), card), row, 0);
    grid->addWidget(l_IDCardNum, row++, 1, 1, 3);
    grid->addWidget(Caption(QStringLiteral("签发机关"), card), row, 0);
    grid->addWidget(l_CheckDepartment, row++, 1, 1, 3);
    auto* validity = new QHBoxLayout;
    validity->addWidget(l_From);
    validity->addWidget(Lab_between);
    validity->addWidget(l_To);
    validity->addStretch();
    grid->addWidget(Caption(QStringLiteral("有效期限"), card), row, 0);
    grid->addLayout(validity, row++, 1, 1, 3);
    grid->addWidget(Caption(QStringLiteral("追加地址"), card), row, 0, Qt::AlignTop);
    grid->addWidget(l_addAddress1, row++, 1, 1, 3);
    // Only column 3 stretches, so the value labels take the spare width.
    grid->setColumnStretch(3, 1);

    Panel_Photo = new QFrame(card);
    // The photo panel is 112 by 140 and hidden here; it shows nothing until code elsewhere shows
    // it.
    Panel_Photo->setFixedSize(112, 140);
    Image_Photo = new QLabel(Panel_Photo);
    Image_Photo->setAlignment(Qt::AlignCenter);
    auto* photoBox = new QVBoxLayout(Panel_Photo);
    photoBox->setContentsMargins(0, 0, 0, 0);
    photoBox->addWidget(Image_Photo, 0, Qt::AlignCenter);
    Panel_Photo->hide();

    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(20, 16, 16, 16);
    cardRow->addLayout(grid, 1);
    auto* photoColumn = new QVBoxLayout;
    photoColumn->addWidget(Panel_Photo);
    photoColumn->addStretch();
    cardRow->addLayout(photoColumn);

    PrintBtn = new QPushButton(QStringLiteral("打 印"), page);
    PrintBtn->setFixedSize(100, 32);
    SpeedButton1 = new QPushButton(QStringLiteral("比对"), page);
    SpeedButton1->setFixedSize(100, 32);
    // SpeedButton1 is hidden but connected to SpeedButton1Click below.
    SpeedButton1->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(PrintBtn);
    buttons->addStretch();

    auto* column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(card, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    column->addLayout(buttons);
    column->addStretch();
    connect(PrintBtn, &QPushButton::clicked, this, &TmainForm::PrintBtnClick);
    connect(SpeedButton1, &QPushButton::clicked, this, &TmainForm::SpeedButton1Click);
    return page;
}

// The find page holds the search conditions, the record grid, the paging row and the command
// buttons. The grid's context menu offers the same commands as the buttons.
QWidget* TmainForm::BuildFindPage() {
    auto* page = new QWidget;
    auto* search = new QGroupBox(QStringLiteral("查询条件"), page);
    cb_SearchStartDateTime = new QCheckBox(QStringLiteral("开始日期"), search);
    cb_SearchEndDateTime = new QCheckBox(QStringLiteral("结束日期"), search);
    cb_SearchIDNum = new QCheckBox(QStringLiteral("身份证号"), search);
    cb_SearchName = new QCheckBox(QStringLiteral("姓名"), search);
    SexChBox = new QCheckBox(QStringLiteral("性别"), search);
    AddrChBox = new QCheckBox(QStringLiteral("住址"), search);
    cb_searchCity = new QCheckBox(QStringLiteral("城市"), search);
    DTP_StartDate = new QDateEdit(search);
    DTP_EndDate = new QDateEdit(search);
    for (QDateEdit* d : {DTP_StartDate, DTP_EndDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    DTP_StartTime = new QTimeEdit(search);
    DTP_EndTime = new QTimeEdit(search);
    E_SearchIDNum = new QLineEdit(search);
    E_SearchName = new QLineEdit(search);
    CB_Sex = new QComboBox(search);
    CB_Sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    E_SearchAddr = new QLineEdit(search);
    CB_City = new QComboBox(search);
    // The city box is editable, so free text can be typed; sb_SearchRecClick trims it.
    CB_City->setEditable(true);
    CB_City->addItems({QStringLiteral("北京"), QStringLiteral("上海"), QStringLiteral("天津"),
                       QStringLiteral("重庆"), QStringLiteral("广州"), QStringLiteral("深圳"),
                       QStringLiteral("南京"), QStringLiteral("杭州"), QStringLiteral("武汉"),
                       QStringLiteral("成都"), QStringLiteral("西安"), QStringLiteral("沈阳")});
    // The time pickers and the city condition are not offered.
    for (QWidget* w : std::initializer_list<QWidget*>{DTP_StartTime, DTP_EndTime, cb_searchCity, CB_City})
        w->hide();
    // The hidden widgets above are never added to the conditions layout.
    sb_SearchRec = new QPushButton(QStringLiteral("查询"), search);
    sb_AllRec = new QPushButton(QStringLiteral("全部记录"), search);

    auto* conditions = new QGridLayout(search);
    conditions->setVerticalSpacing(4);
    conditions->addWidget(cb_SearchStartDateTime, 0, 0);
    conditions->addWidget(DTP_StartDate, 0, 1);
    conditions->addWidget(cb_SearchEndDateTime, 0, 2);
    conditions->addWidget(DTP_EndDate, 0, 3);
    conditions->addWidget(cb_SearchIDNum, 0, 4);
    conditions->addWidget(E_SearchIDNum, 0, 5);
    conditions->addWidget(cb_SearchName, 1, 0);
    conditions->addWidget(E_SearchName, 1, 1);
    conditions->addWidget(SexChBox, 1, 2);
    conditions->addWidget(CB_Sex, 1, 3);
    conditions->addWidget(AddrChBox, 1, 4);
    conditions->addWidget(E_SearchAddr, 1, 5);
    conditions->addWidget(sb_SearchRec, 0, 6);
    conditions->addWidget(sb_AllRec, 1, 6);

    dbg_ShowInfo = new QTableWidget(page);
    // The grid is read-only and selects whole rows one at a time.
    dbg_ShowInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbg_ShowInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbg_ShowInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    dbg_ShowInfo->verticalHeader()->hide();
    dbg_ShowInfo->verticalHeader()->setDefaultSectionSize(22);
    // Stretch is only the starting mode; FillGrid switches the header to Interactive and sets
    // proportional widths.
    dbg_ShowInfo->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Mouse tracking delivers move events over the grid even when no button is held.
    dbg_ShowInfo->setMouseTracking(true);
    dbg_ShowInfo->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = new QMenu(this);
    // ppmCurrent gets no handler here; only sb_AllRecClick touches it, by disabling it.
    ppmCurrent = PopupMenu1->addAction(QStringLiteral("当前数据"));
    connect(PopupMenu1->addAction(QStringLiteral("删除")), &QAction::triggered, this,
            &TmainForm::ppmdeleteClick);
    connect(PopupMenu1->addAction(QStringLiteral("删除全部")), &QAction::triggered, this,
            &TmainForm::ppmdeleteallClick);
    connect(PopupMenu1->addAction(QStringLiteral("打印")), &QAction::triggered, this,
            &TmainForm::ppm_printClick);
    connect(PopupMenu1->addAction(QStringLiteral("备份当前数据")), &QAction::triggered, this,
            &TmainForm::ppmoutdataClick);
    connect(PopupMenu1->addAction(QStringLiteral("导入历史数据")), &QAction::triggered, this,
            &TmainForm::ppmindataClick);
    connect(dbg_ShowInfo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(dbg_ShowInfo->viewport()->mapToGlobal(at)); });

    l_SearchRecCount = new QLabel(page);
    lblCount = new QLabel(page);
    But_prior = new QPushButton(QStringLiteral("上一页"), page);
    But_next = new QPushButton(QStringLiteral("下一页"), page);
    // The event filter routes this edit's keys to eventFilter, which allows only keys that
    // MaskE_pageKeyPress accepts.
    MaskE_page = new QLineEdit(QStringLiteral("1"), page);
    MaskE_page->setFixedWidth(48);
    MaskE_page->installEventFilter(this);
    auto* paging = new QHBoxLayout;
    paging->addWidget(l_SearchRecCount);
    paging->addStretch();
    paging->addWidget(lblCount);
    paging->addWidget(But_prior);
    paging->addWidget(MaskE_page);
    paging->addWidget(But_next);

    SB_delete = new QPushButton(QStringLiteral("删除"), page);
    SB_deleteall = new QPushButton(QStringLiteral("删除全部"), page);
    SB_Printdata = new QPushButton(QStringLiteral("打印"), page);
    SB_Outdata = new QPushButton(QStringLiteral("备份数据"), page);
    SB_Indata = new QPushButton(QStringLiteral("导入数据"), page);
    OutFileBtn = new QPushButton(QStringLiteral("导出照片"), page);
    OutData2ExcelBtn = new QPushButton(QStringLiteral("导出EXCEL"), page);
    auto* commands = new QHBoxLayout;
    for (QPushButton* b :
         {SB_delete, SB_deleteall, SB_Printdata, SB_Outdata, SB_Indata, OutFileBtn, OutData2ExcelBtn})
        commands->addWidget(b);

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(search);
    column->addWidget(dbg_ShowInfo, 1);
    column->addLayout(paging);
    column->addLayout(commands);

    // The condition fields start disabled to match the unchecked checkboxes.
    for (QLineEdit* e : {E_SearchIDNum, E_SearchName, E_SearchAddr}) e->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{DTP_StartDate, DTP_EndDate, CB_Sex, CB_City})
        w->setEnabled(false);
    connect(cb_SearchStartDateTime, &QCheckBox::clicked, this, &TmainForm::cb_SearchStartDateTimeClick);
    connect(cb_SearchEndDateTime, &QCheckBox::clicked, this, &TmainForm::cb_SearchEndDateTimeClick);
    connect(cb_SearchIDNum, &QCheckBox::clicked, this, &TmainForm::cb_SearchIDNumClick);
    connect(cb_SearchName, &QCheckBox::clicked, this, &TmainForm::cb_SearchNameClick);
    connect(SexChBox, &QCheckBox::clicked, this, &TmainForm::SexChBoxClick);
    connect(AddrChBox, &QCheckBox::clicked, this, &TmainForm::AddrChBoxClick);
    connect(cb_searchCity, &QCheckBox::clicked, this, &TmainForm::cb_searchCityClick);
    connect(sb_SearchRec, &QPushButton::clicked, this, &TmainForm::sb_SearchRecClick);
    connect(sb_AllRec, &QPushButton::clicked, this, &TmainForm::sb_AllRecClick);
    connect(But_prior, &QPushButton::clicked, this, &TmainForm::But_priorClick);
    connect(But_next, &QPushButton::clicked, this, &TmainForm::But_nextClick);
    // The buttons share their handlers with the context menu actions.
    connect(SB_delete, &QPushButton::clicked, this, &TmainForm::ppmdeleteClick);
    connect(SB_deleteall, &QPushButton::clicked, this, &TmainForm::ppmdeleteallClick);
    connect(SB_Printdata, &QPushButton::clicked, this, &TmainForm::ppm_printClick);
    connect(SB_Outdata, &QPushButton::clicked, this, &TmainForm::ppmoutdataClick);
    connect(SB_Indata, &QPushButton::clicked, this, &TmainForm::ppmindataClick);
    connect(OutFileBtn, &QPushButton::clicked, this, &TmainForm::OutFileBtnClick);
    connect(OutData2ExcelBtn, &QPushButton::clicked, this, &TmainForm::OutData2ExcelBtnClick);
    return page;
}

// The config page holds the reading mode, record storing, keep and delay panels, the confirm and
// print-setup buttons, the hot-key panel and a read-only text box.
QWidget* TmainForm::BuildConfigPage() {
    auto* page = new QWidget;

    auto* modeBox = new QGroupBox(QStringLiteral("读卡方式"), page);
    RB_Cyc = new QRadioButton(QStringLiteral("自动读卡"), modeBox);
    RB_NCyc = new QRadioButton(QStringLiteral("手工读卡"), modeBox);
    auto* modeRow = new QHBoxLayout(modeBox);
    modeRow->addWidget(RB_Cyc);
    modeRow->addWidget(RB_NCyc);

    auto* storeBox = new QGroupBox(QStringLiteral("读卡记录"), page);
    RB_Save = new QRadioButton(QStringLiteral("存储读卡记录"), storeBox);
    RB_NSave = new QRadioButton(QStringLiteral("不存储读卡记录"), storeBox);
    auto* storeRow = new QHBoxLayout(storeBox);
    storeRow->addWidget(RB_Save);
    storeRow->addWidget(RB_NSave);

    Panel_Keep = new QFrame(page);
    Panel_Keep->setFrameShape(QFrame::StyledPanel);
    RB_Keep = new QRadioButton(QStringLiteral("读卡失败时保留信息"), Panel_Keep);
    RB_NKeep = new QRadioButton(QStringLiteral("读卡失败时清除信息"), Panel_Keep);
    auto* keepRow = new QHBoxLayout(Panel_Keep);
    keepRow->addWidget(RB_Keep);
    keepRow->addWidget(RB_NKeep);

    Panel_Delay = new QFrame(page);
    Panel_Delay->setFrameShape(QFrame::StyledPanel);
    // The delay starts at 60 seconds, and the event filter routes its keys and focus-out through
    // eventFilter.
    E_delaytime = new QLineEdit(QStringLiteral("60"), Panel_Delay);
    E_delaytime->setFixedWidth(60);
    E_delaytime->installEventFilter(this);
    auto* delayRow = new QHBoxLayout(Panel_Delay);
    delayRow->addWidget(new QLabel(QStringLiteral("自定义保留信息时间"), Panel_Delay));
    delayRow->addWidget(E_delaytime);
    delayRow->addWidget(new QLabel(QStringLiteral("秒"), Panel_Delay));
    delayRow->addStretch();

    SB_Sure = new QPushButton(QStringLiteral("确定"), page);
    SpeedButton5 = new QPushButton(QStringLiteral("打印设置"), page);

    // The hot-key panel: the nine capture edits, save, clear and the one-key input items.
    auto* keys = new QGroupBox(QStringLiteral("热键设置"), page);
    // HotKeyPanel is built around the one-key engine, so OneKey() must be usable before this page
    // is built.
    HotKeyPanel = new HotKeyConfigPanel(OneKey(), keys);
    auto* keyBox = new QVBoxLayout(keys);
    keyBox->addWidget(HotKeyPanel);
    QLineEdit** edits[] = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5, &Edit6, &Edit7, &Edit8, &Edit9};
    // Edit(e) is indexed from 1, so Edit1 to Edit9 take the panel's edits 1 to 9.
    for (int e = 1; e <= 9; ++e) *edits[e - 1] = HotKeyPanel->Edit(e);
    // findChild looks the buttons up by object name and yields nullptr if the panel has no child
    // with that name.
    sb_SimpleTest1 = HotKeyPanel->findChild<QPushButton*>(QStringLiteral("sb_SimpleTest1"));
    SpeedButton3 = HotKeyPanel->findChild<QPushButton*>(QStringLiteral("SpeedButton3"));
    SpeedButton4 = HotKeyPanel->findChild<QPushButton*>(QStringLiteral("SpeedButton4"));

    R_TestInto = new QTextEdit(page);
    R_TestInto->setReadOnly(true);
    R_TestInto->setFixedHeight(70);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(SpeedButton5);
    buttons->addWidget(SB_Sure);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(modeBox);
    top->addWidget(storeBox);
    column->addLayout(top);
    column->addWidget(Panel_Keep);
    column->addWidget(Panel_Delay);
    column->addLayout(buttons);
    column->addWidget(keys);
    column->addWidget(R_TestInto);
    column->addStretch();

    // The design state, which a first start writes to Quillet.ini.
    RB_Cyc->setChecked(true);
    RB_Save->setChecked(true);
    RB_NKeep->setChecked(true);
    // The delay panel starts disabled to match RB_NKeep being checked.
    Panel_Delay->setEnabled(false);
    connect(RB_Cyc, &QRadioButton::clicked, this, &TmainForm::RB_CycClick);
    connect(RB_NCyc, &QRadioButton::clicked, this, &TmainForm::RB_NCycClick);
    connect(RB_Keep, &QRadioButton::clicked, this, &TmainForm::RB_KeepClick);
    connect(RB_NKeep, &QRadioButton::clicked, this, &TmainForm::RB_NKeepClick);
    connect(SB_Sure, &QPushButton::clicked, this, &TmainForm::SB_SureClick);
    connect(SpeedButton5, &QPushButton::clicked, this, &TmainForm::SpeedButton5Click);
    return page;
}

QWidget* TmainForm::BuildBlackPage() {
    // BlackPage is created without a parent; adding it to Notebook1 gives it one. Its grid and
    // buttons are taken over as the window's own fields.
    BlackPage = new BlackPageWidget(db_.Connection());
    DBGridEh1 = BlackPage->DBGridEh1;
    DBGridEh1->verticalHeader()->hide();
    Button1 = BlackPage->Button1;
    Button2 = BlackPage->Button2;
    return BlackPage;
}
