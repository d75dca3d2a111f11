/*
 * Composes card faces. Compose loads a built-in background and reads the photo from the same path
 * that is later overwritten. It pastes the photo with a colour key, then draws the text in one of
 * three layouts. Each Save function then writes all or half of that canvas back to the path.
 * Because fonts need a QGuiApplication, the Save functions check for one before anything else.
 */
#include "CardFace.h"

#include <QGuiApplication>
#include <QPainter>

#include <vector>

#include "BmpFile.h"
#include "CardFonts.h"
#include "CardLayout.h"
#include "CardText.h"
#include "TextCodec.h"

namespace pennalo {

bool HaveGuiApplication() {
    // qobject_cast yields null both when there is no application and when the application is only
    // a QCoreApplication.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QImage LoadCardBackground(CardBackground background) {
    const bool portrait = background == CardBackground::Portrait;
    QImage image(portrait ? QStringLiteral(":/pennalo/card_portrait.bmp")
                          : QStringLiteral(":/pennalo/card_landscape.bmp"));
    if (image.isNull()) return {};
    const QSize expected =
        portrait ? QSize(kPortraitWidth, kPortraitHeight) : QSize(kLandscapeWidth, kLandscapeHeight);
    // A background of any other size is rejected, because the fixed field rectangles and the
    // half-height split assume these exact sizes.
    if (image.size() != expected) return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

void PasteKeyedPhoto(QImage& canvas, const QImage& photo, int left, int top) {
    if (canvas.isNull() || photo.isNull()) return;
    const QImage src = photo.convertToFormat(QImage::Format_RGB32);
    // The canvas must be RGB32 so its scanlines can be read as QRgb arrays.
    if (canvas.format() != QImage::Format_RGB32) canvas = canvas.convertToFormat(QImage::Format_RGB32);
    // Alpha is masked out of the key. For example, a photo whose corner is 0xFFFFFF also drops
    // every white pixel inside the picture.
    const QRgb key = src.pixel(0, 0) & 0xFFFFFFu;
    for (int y = 0; y < src.height(); ++y) {
        const int cy = top + y;
        // Rows and columns outside the canvas are skipped one by one, so negative offsets are
        // allowed.
        if (cy < 0 || cy >= canvas.height()) continue;
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(canvas.scanLine(cy));
        for (int x = 0; x < src.width(); ++x) {
            const int cx = left + x;
            if (cx < 0 || cx >= canvas.width()) continue;
            // Copied pixels are forced fully opaque.
            if ((in[x] & 0xFFFFFFu) != key) out[cx] = in[x] | 0xFF000000u;
        }
    }
}

namespace {

void DrawField(QPainter& painter, const FieldRect& r, const QFont& font, std::string_view gbk) {
    QString text = QString::fromUtf8(platform::GbkToUtf8Lossy(gbk));
    // Each line break becomes a single '\n', which drawText uses to break lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    painter.setFont(font);
    // Right and bottom are exclusive, so name {60, 28, 360, 48} gives a 300 × 20 box.
    painter.drawText(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), Qt::AlignLeft | Qt::AlignTop,
                     text);
}

// The fields every layout shares; the name text differs between the portrait and message layouts.
void DrawCommonFields(QPainter& painter, const CardTextRecord& card, const CardTextLayout& layout,
                      const std::string& nameText) {
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(Qt::black);
    const QFont nameFont = CardFont(SongTiFamilies(), kNameFontPx, kNormalWeight);
    const QFont textFont = CardFont(SongTiFamilies(), kTextFontPx, kNormalWeight);
    const QFont validityFont = CardFont(TimesFamilies(), kValidityFontPx, kNormalWeight);
    const QFont idFont = CardFont(SongTiFamilies(), kIdNumberFontPx, kIdNumberWeight);

    DrawField(painter, layout.name, nameFont, nameText);
    DrawField(painter, layout.sex, textFont, " " + CardFieldText(card.sex));
    DrawField(painter, layout.nation, textFont, CardFieldText(card.nation));
    DrawField(painter, layout.birth, textFont, BirthText(CardFieldText(card.birth)));
    // 22 bytes is 11 two-byte characters per line.
    DrawField(painter, layout.address, textFont,
              WrapDoubleByteText(CardFieldText(card.address), kAddressLineBytes));
    DrawField(painter, layout.authority, textFont, CardFieldText(card.authority));
    DrawField(painter, layout.validity, validityFont,
              ValidityText(CardFieldText(card.validFrom), CardFieldText(card.validTo)));
    DrawField(painter, layout.idNumber, idFont, CardFieldText(card.idNumber));
}

// Steps shared by the composing operations: background, keyed photo, text.
enum class TextLayoutKind { Portrait, Landscape, Message };

// Returns null, having written nothing, when the background or photo fails to load. The caller
// then leaves the file untouched.
QImage Compose(const CardTextRecord& card, const std::string& photoPath, CardBackground background,
               int photoLeft, TextLayoutKind kind, std::string_view message = {}) {
    QImage canvas = LoadCardBackground(background);
    if (canvas.isNull()) return {};
    const QImage photo = LoadBmpFile(photoPath);
    if (photo.isNull()) return {};
    PasteKeyedPhoto(canvas, photo, photoLeft, kPhotoTop);
    QPainter painter(&canvas);
    switch (kind) {
        case TextLayoutKind::Portrait:
            DrawCardTextPortrait(painter, card);
            break;
        case TextLayoutKind::Landscape:
            DrawCardTextLandscape(painter, card);
            break;
        case TextLayoutKind::Message:
            DrawCardTextWithMessage(painter, card, message);
            break;
    }
    // Painting is finished before the canvas is returned.
    painter.end();
    return canvas;
}

}  // namespace

void DrawCardTextPortrait(QPainter& painter, const CardTextRecord& card) {
    DrawCommonFields(painter, card, kPortraitLayout, NameText(CardFieldText(card.name)));
}

void DrawCardTextLandscape(QPainter& painter, const CardTextRecord& card) {
    DrawCommonFields(painter, card, kLandscapeLayout, NameText(CardFieldText(card.name)));
}

void DrawCardTextWithMessage(QPainter& painter, const CardTextRecord& card, std::string_view message) {
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(Qt::black);
    // Only this layout draws the message rectangle, and it passes the name without NameText.
    DrawField(painter, kMessageLayout.message, CardFont(SongTiFamilies(), kTextFontPx, kNormalWeight),
              message);
    DrawCommonFields(painter, card, kMessageLayout, CardFieldText(card.name));
}

bool SaveCardFaceData2Bmp(const CardTextRecord& card, const std::string& bmpPath, unsigned face) {
    if (!HaveGuiApplication()) return false;
    // Out-of-range selectors fall back to both sides.
    if (face > kFaceLandscape) face = kFaceBoth;
    // Only face 3 uses the landscape background. Faces 0, 1 and 2 all compose the portrait image.
    const bool landscape = face == kFaceLandscape;
    const QImage canvas =
        Compose(card, bmpPath, landscape ? CardBackground::Landscape : CardBackground::Portrait, kPhotoLeft,
                landscape ? TextLayoutKind::Landscape : TextLayoutKind::Portrait);
    if (canvas.isNull()) return false;
    const int w = canvas.width();
    // Portrait height is 412, so half is 206, one side. The front is rows 0–205 and the back is
    // rows 206–411.
    const int half = canvas.height() / 2;
    switch (face) {
        case kFaceFront:
            return SaveBitmapToBmpFile(canvas.copy(0, 0, w, half), bmpPath);
        case kFaceBack:
            return SaveBitmapToBmpFile(canvas.copy(0, half, w, half), bmpPath);
        default:
            return SaveBitmapToBmpFile(canvas, bmpPath);
    }
}

bool SaveCardData2Bmp(const CardTextRecord& card, const std::string& bmpPath) {
    if (!HaveGuiApplication()) return false;
    const QImage canvas =
        Compose(card, bmpPath, CardBackground::Portrait, kPhotoLeftWide, TextLayoutKind::Portrait);
    return !canvas.isNull() && SaveBitmapToBmpFile(canvas, bmpPath);
}

bool SaveCardData2Bmp2(const char* text, const std::string& bmpPath) {
    std::vector<std::string> pieces;
    // A failed split or fewer than nine pieces gives false. Pieces after the ninth are ignored.
    if (!SplitByDelimiter(text, "|", pieces) || pieces.size() < 9) return false;
    // Value-initialisation leaves every unfilled field zeroed.
    CardTextRecord card{};
    SetCardFieldText(card.name, pieces[0]);
    SetCardFieldText(card.sex, pieces[1]);
    SetCardFieldText(card.nation, pieces[2]);
    SetCardFieldText(card.birth, pieces[3]);
    SetCardFieldText(card.address, pieces[4]);
    // In the text, the ID number comes before the authority.
    SetCardFieldText(card.idNumber, pieces[5]);
    SetCardFieldText(card.authority, pieces[6]);
    SetCardFieldText(card.validFrom, pieces[7]);
    SetCardFieldText(card.validTo, pieces[8]);
    // The GUI check happens inside SaveCardData2Bmp.
    return SaveCardData2Bmp(card, bmpPath);
}

bool SaveCardDataMsg2Bmp(const CardTextRecord& card, const std::string& bmpPath, std::string_view message) {
    if (!HaveGuiApplication()) return false;
    const QImage canvas =
        Compose(card, bmpPath, CardBackground::Portrait, kPhotoLeft, TextLayoutKind::Message, message);
    // The file is written only when composition succeeded.
    return !canvas.isNull() && SaveBitmapToBmpFile(canvas, bmpPath);
}

}  // namespace pennalo
