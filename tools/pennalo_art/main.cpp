// Draws the two background bitmaps of the card-face library: plain card outlines with the printed field
// labels beside the field positions, a photo frame, and on the back a title that marks the face as a
// sample. Deliberately no emblem and no security pattern: the result must never pass for a real card.
//
// Usage: pennalo_art <output folder>; writes card_portrait.bmp (324 × 412, front above back) and
// card_landscape.bmp (648 × 206, front beside back) as 24-bit BMP files. Needs a Qt platform plugin
// (run with QT_QPA_PLATFORM=offscreen). Exit code 0 on success.
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

#include "CardFonts.h"
#include "CardLayout.h"

namespace {

using namespace pennalo;

const QColor kPaper(246, 247, 244);
const QColor kOutline(120, 130, 140);
const QColor kLabel(40, 80, 140);
const QColor kFaint(170, 176, 182);

QFont LabelFont(int px = 11) {
    return CardFont(HeiTiFamilies(), px, 400);
}

void DrawOutline(QPainter& p, const QRect& side) {
    QPainterPath path;
    path.addRoundedRect(QRectF(side).adjusted(2.5, 2.5, -2.5, -2.5), 14, 14);
    p.fillPath(path, kPaper);
    p.setPen(QPen(kOutline, 1.5));
    p.drawPath(path);
}

// A label whose text box starts at (x, top of the field + 1).
void Label(QPainter& p, int x, const FieldRect& field, int dy, const QString& text) {
    p.setFont(LabelFont());
    p.setPen(kLabel);
    p.drawText(QRect(x, field.top + dy + 1, 120, 16), Qt::AlignLeft | Qt::AlignTop, text);
}

void DrawFront(QPainter& p, const QPoint& origin) {
    p.save();
    p.translate(origin);
    DrawOutline(p, QRect(0, 0, kSideWidth, kSideHeight));
    const CardTextLayout& f = kPortraitLayout;
    Label(p, 16, f.name, 2, QStringLiteral("姓名"));
    Label(p, 16, f.sex, 0, QStringLiteral("性别"));
    Label(p, f.nation.left - 34, f.nation, 0, QStringLiteral("民族"));
    Label(p, 16, f.birth, 0, QStringLiteral("出生"));
    Label(p, 16, f.address, 0, QStringLiteral("住址"));
    Label(p, 16, f.idNumber, 1, QStringLiteral("公民身份号码"));

    // 年, 月 and 日 go into the gaps the space-padded birth text leaves: year, five spaces, two month
    // digits, three spaces, two day digits, measured in the birth field's own font.
    const QFontMetrics fm(CardFont(SongTiFamilies(), kTextFontPx, kNormalWeight));
    const int x0 = f.birth.left;
    const int yearEnd = x0 + fm.horizontalAdvance(QStringLiteral("1980"));
    const int monthStart = x0 + fm.horizontalAdvance(QStringLiteral("1980     "));
    const int monthEnd = x0 + fm.horizontalAdvance(QStringLiteral("1980     12"));
    const int dayStart = x0 + fm.horizontalAdvance(QStringLiteral("1980     12   "));
    const int dayEnd = x0 + fm.horizontalAdvance(QStringLiteral("1980     12   31"));
    const QFontMetrics lm(LabelFont());
    const int labelWidth = lm.horizontalAdvance(QStringLiteral("年"));
    Label(p, yearEnd + (monthStart - yearEnd - labelWidth) / 2, f.birth, 0, QStringLiteral("年"));
    Label(p, monthEnd + (dayStart - monthEnd - labelWidth) / 2, f.birth, 0, QStringLiteral("月"));
    Label(p, dayEnd + 4, f.birth, 0, QStringLiteral("日"));

    // Photo frame; the photo covers it, its key colour lets it show.
    const QRect photo(kPhotoLeft, kPhotoTop, kPhotoWidth, kPhotoHeight);
    p.setPen(QPen(kFaint, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(photo.adjusted(0, 0, -1, -1));
    p.setFont(LabelFont());
    p.drawText(photo, Qt::AlignCenter, QStringLiteral("照片"));
    p.restore();
}

void DrawBack(QPainter& p, const QPoint& origin) {
    p.save();
    p.translate(origin);
    DrawOutline(p, QRect(0, 0, kSideWidth, kSideHeight));
    p.setPen(kLabel);
    p.setFont(CardFont(HeiTiFamilies(), 20, 700));
    p.drawText(QRect(0, 30, kSideWidth, 30), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("身份证卡面样张"));
    p.setFont(LabelFont());
    p.drawText(QRect(0, 64, kSideWidth, 16), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("打印样式 · 非官方证件"));
    // The back fields sit at the same place on both backgrounds: take them from the portrait layout.
    FieldRect authority = kPortraitLayout.authority;
    FieldRect validity = kPortraitLayout.validity;
    authority.top -= kSideHeight;
    validity.top -= kSideHeight;
    Label(p, 60, authority, 0, QStringLiteral("签发机关"));
    Label(p, 60, validity, 0, QStringLiteral("有效期限"));
    p.restore();
}

QImage Draw(int width, int height, QPoint front, QPoint back) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawFront(p, front);
    DrawBack(p, back);
    p.end();
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: pennalo_art <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QImage portrait = Draw(kPortraitWidth, kPortraitHeight, QPoint(0, 0), QPoint(0, kSideHeight));
    const QImage landscape = Draw(kLandscapeWidth, kLandscapeHeight, QPoint(0, 0), QPoint(kSideWidth, 0));
    const bool ok =
        portrait.convertToFormat(QImage::Format_RGB888).save(out.filePath("card_portrait.bmp"), "BMP") &&
        landscape.convertToFormat(QImage::Format_RGB888).save(out.filePath("card_landscape.bmp"), "BMP");
    if (!ok) std::fprintf(stderr, "pennalo_art: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
