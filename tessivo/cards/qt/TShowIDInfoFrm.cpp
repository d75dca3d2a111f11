/*
 * Draws and drives the floating card preview, a frameless always-on-top tool window whose state
 * lives in CardPreview. The buttons forward to CardPreview (close, turn over, pin, print).
 * CardPreview's change callback calls Refresh, which redraws the pin picture and the card face and
 * shows or hides the window to match CardPreview::Visible. The two pin pictures are painted in
 * code at construction. Print outcomes go to inform_ on success and to message_ otherwise; both
 * start as an information box.
 */
#include "TShowIDInfoFrm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <ctime>

#include "ButtonRow.h"
#include "QtCardTimer.h"
#include "TImageTitle.h"

namespace {

// The 18 × 18 pin pictures: a pin lying on its side (0), and a pin pushed in (1).
QPixmap PinPicture(bool pinned) {
    // The transparent fill lets only the drawn pin show over the title bar's blue.
    QPixmap p(18, 18);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(60, 60, 60), 1.5));
    g.setBrush(pinned ? QColor(200, 40, 40) : QColor(120, 120, 120));
    // Pinned: the head at the top with the shaft pointing down. Unpinned: the head on the left
    // with the shaft pointing right.
    if (pinned) {
        g.drawEllipse(QRectF(5, 2, 8, 8));
        g.drawLine(QPointF(9, 10), QPointF(9, 16));
    } else {
        g.drawEllipse(QRectF(2, 5, 8, 8));
        g.drawLine(QPointF(10, 9), QPointF(16, 9));
    }
    return p;
}

QToolButton* Button(QWidget* parent, const char* text) {
    auto* b = new QToolButton(parent);
    b->setText(QString::fromUtf8(text));
    b->setAutoRaise(true);
    return b;
}

}  // namespace

TShowIDInfoFrm::TShowIDInfoFrm(CardFaceLibrary& faces, platform::PrintSystem& printSystem,
                               std::unique_ptr<CardTimer> keepTimer)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      timer_(keepTimer ? std::move(keepTimer) : std::make_unique<QtCardTimer>()),
      preview_(std::make_unique<CardPreview>(faces, *timer_, printSystem)) {
    setWindowTitle(QString::fromUtf8(kTitle));
    setObjectName(QStringLiteral("ShowIDInfoFrm"));
    setStyleSheet(QStringLiteral("#ShowIDInfoFrm { border: 1px solid #2f5d8c; background: white; }"));
    il_Icon[0] = PinPicture(false);
    il_Icon[1] = PinPicture(true);

    Title = new TImageTitle(this);
    Title->setText(QStringLiteral("  ") + QString::fromUtf8(kTitle));
    Title->setFixedHeight(24);
    Title->setAutoFillBackground(true);
    Title->setStyleSheet(QStringLiteral("background: #2f5d8c; color: white;"));
    i_Nailed = new QLabel(Title);
    i_Nailed->setFixedSize(18, 18);
    sb_Nailed = Button(Title, "固定");
    sb_Close = Button(Title, "关闭");
    auto* titleRow = new QHBoxLayout(Title);
    titleRow->setContentsMargins(0, 0, 2, 0);
    titleRow->setSpacing(2);
    titleRow->addStretch();
    titleRow->addWidget(i_Nailed);
    titleRow->addWidget(sb_Nailed);
    titleRow->addWidget(sb_Close);

    Image1 = new QLabel(this);
    Image1->setFixedSize(CardPreview::kFaceWidth, CardPreview::kFaceHeight);
    sb_ChangeGround = Button(this, "正/反面");
    sb_Print = Button(this, "打印");

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(1, 1, 1, 4);
    body->setSpacing(2);
    body->addWidget(Title);
    body->addWidget(Image1);
    body->addLayout(ButtonRow({sb_ChangeGround, sb_Print}));

    connect(sb_Close, &QToolButton::clicked, this, &TShowIDInfoFrm::sb_CloseClick);
    connect(sb_ChangeGround, &QToolButton::clicked, this, &TShowIDInfoFrm::sb_ChangeGroundClick);
    connect(sb_Print, &QToolButton::clicked, this, &TShowIDInfoFrm::sb_PrintClick);
    connect(sb_Nailed, &QToolButton::clicked, this, &TShowIDInfoFrm::sb_NailedClick);
    // Both callbacks start as the same information box; replacing one leaves the other unchanged.
    inform_ = message_ = [this](const QString& text) { QMessageBox::information(this, QString(), text); };
    preview_->SetChanged([this] { Refresh(); });
    // Refreshing once sets the pin picture and the window's visibility before any card is shown.
    Refresh();
}

TShowIDInfoFrm::~TShowIDInfoFrm() = default;

bool TShowIDInfoFrm::ShowCard(const CardTextRecord& card, const std::string& photoFile) {
    return preview_->ShowCard(card, photoFile);
}

void TShowIDInfoFrm::DrawFace(bool front) {
    // It turns over only when the shown side differs, so calling DrawFace(true) twice stays on the
    // front.
    if (preview_->FrontShown() != front) preview_->TurnOver();
    Refresh();
}

void TShowIDInfoFrm::Refresh() {
    i_Nailed->setPixmap(il_Icon[preview_->Pinned() ? 1 : 0]);
    Image1->setVisible(preview_->FaceShown());
    if (preview_->FaceShown()) {
        // The face is painted at FaceOffset on a white canvas of the full face size, so a smaller
        // bitmap leaves white margins.
        QPixmap face(CardPreview::kFaceWidth, CardPreview::kFaceHeight);
        face.fill(Qt::white);
        QPainter g(&face);
        g.drawImage(preview_->FaceOffset(), preview_->FaceBitmap());
        g.end();
        Image1->setPixmap(face);
    }
    // show and hide are called only when visibility has to change, so redrawing an open preview
    // does not show it again.
    if (preview_->Visible() && !isVisible()) {
        // placed_ makes only the first showing centre the window; later showings keep its current
        // position.
        if (!placed_) {  // first showing: the middle of the screen
            placed_ = true;
            adjustSize();
            // Centring uses the primary screen's available area; with no screen, the window keeps
            // the position Qt gave it.
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                move(screen->availableGeometry().center() - rect().center());
        }
        show();
    } else if (!preview_->Visible() && isVisible()) {
        hide();
    }
}

void TShowIDInfoFrm::sb_CloseClick() {
    preview_->Close();
}

void TShowIDInfoFrm::sb_ChangeGroundClick() {
    preview_->TurnOver();
}

void TShowIDInfoFrm::sb_NailedClick() {
    preview_->TogglePin();
}

void TShowIDInfoFrm::sb_PrintClick() {
    // The current time is passed to Print, and its message is shown whether or not printing
    // succeeded.
    const auto out = preview_->Print(std::time(nullptr));
    const QString text = QString::fromUtf8(out.message.c_str());
    if (out.printed) {
        if (inform_) inform_(text);
    } else if (message_) {
        message_(text);
    }
}

void TShowIDInfoFrm::CloseUnlessPinned() {
    preview_->CloseUnlessPinned();
}

// CloseNow ignores the pin, unlike CloseUnlessPinned.
void TShowIDInfoFrm::CloseNow() {
    preview_->Close();
}
