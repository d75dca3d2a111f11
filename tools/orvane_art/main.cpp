// Draws the bitmap resources of Orvane's main window: the pictures of the image buttons (normal, pressed
// and hover, per language where they carry text), the empty thumbnail slot, the recognised-text document
// and the window icon.
//
// Usage: orvane_art <output folder>; writes <id>.png for every resource. Black is the buttons' transparent
// key colour, so the corners outside each rounded face are black. Needs a Qt platform plugin (run with
// QT_QPA_PLATFORM=offscreen). Exit code 0 on success.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// Colours for one button state: the fill inside the rounded outline, the 1-pixel edge and the
// caption text. ButtonFace indexes kFaces with its state argument, so state must be 0, 1 or 2.
struct Face {
    QColor fill, edge, text;
};
// normal, pressed, hover
const Face kFaces[3] = {
    {QColor(52, 120, 196), QColor(30, 84, 150), QColor(255, 255, 255)},
    {QColor(30, 84, 150), QColor(20, 60, 110), QColor(235, 240, 250)},
    {QColor(84, 152, 224), QColor(40, 100, 170), QColor(255, 255, 255)},
};

// The size is set in pixels, so a caption has the same pixel height on any screen resolution. If
// the named family is not installed, Qt substitutes another font, so the output depends on the
// fonts present.
QFont CaptionFont(int px, bool bold) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Fills the whole image black first, so the pixels outside the rounded face keep the key colour.
// It then fills and outlines the face and centres the caption at px pixels. RGB888 has no alpha,
// so black is the only transparency these buttons get.
QImage ButtonFace(int w, int h, const QString& caption, int state, int px) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel edge on pixel centres, so it stays inside the image.
    // For example, on a 66 × 33 button the outline runs from 0.5 to 65.5 across.
    path.addRoundedRect(QRectF(0.5, 0.5, w - 1.0, h - 1.0), 6, 6);
    p.fillPath(path, kFaces[state].fill);
    p.setPen(QPen(kFaces[state].edge, 1.0));
    p.drawPath(path);
    p.setPen(kFaces[state].text);
    p.setFont(CaptionFont(px, true));
    // In the pressed state (1) the caption box moves down one pixel, so the text shifts compared
    // with the normal and hover pictures.
    p.drawText(QRect(0, state == 1 ? 1 : 0, w, h), Qt::AlignCenter, caption);
    return image;
}

// A button whose caption depends on the language. main draws all nine language × state pictures at
// w × h and saves each under ids[language][state].
struct Button {
    int w, h;
    const char* captions[3];  // simplified, traditional, English
    int ids[3][3];            // per language: normal, pressed, hover
};

// Every id across both button tables and the three single pictures must be distinct. Save names
// the file after the id, so a repeated id would overwrite an earlier picture.
const Button kLanguageButtons[] = {
    {66, 33, {"系统参数", "系統參數", "Settings"}, {{151, 179, 166}, {280, 278, 282}, {281, 279, 283}}},
    {66, 33, {"视频参数", "視訊參數", "Video"}, {{152, 180, 167}, {256, 254, 258}, {257, 255, 259}}},
    {66, 33, {"退出程序", "結束程式", "Exit"}, {{153, 181, 168}, {250, 248, 252}, {251, 249, 253}}},
    {60, 21, {"浏览图像", "瀏覽圖像", "Browse"}, {{158, 186, 173}, {226, 224, 228}, {227, 225, 229}}},
    {207,
     32,
     {"文字识别", "文字辨識", "Text recognition"},
     {{160, 188, 175}, {262, 260, 264}, {263, 261, 265}}},
    {207, 32, {"复  印", "複  印", "Print"}, {{161, 189, 176}, {268, 266, 270}, {269, 267, 271}}},
    {207,
     32,
     {"拍摄为PDF", "拍攝為PDF", "Capture to PDF"},
     {{162, 190, 177}, {274, 272, 276}, {275, 273, 277}}},
    {207, 32, {"拍  摄", "拍  攝", "Capture"}, {{164, 191, 178}, {232, 230, 234}, {233, 231, 235}}},
    {207, 32, {"录  像", "錄  影", "Record video"}, {{207, 206, 208}, {238, 236, 240}, {239, 237, 241}}},
    {207, 32, {"连续拍摄", "連續拍攝", "Continuous"}, {{220, 221, 222}, {244, 242, 246}, {245, 243, 247}}},
};

// A button with one caption for every language. Only its three states are drawn, at the fixed 35 ×
// 32 size main passes.
struct FixedButton {
    const char* caption;
    int ids[3];
};
const FixedButton kFixedButtons[] = {
    {"L90", {154, 182, 169}}, {"180", {155, 183, 170}}, {"R90", {156, 184, 171}},
    {"⇄", {157, 185, 172}},   {"AF", {202, 201, 203}},
};

// Empty thumbnail slot: a light background, a dashed grey rounded border inset 8 pixels, and a
// small solid rectangle in the middle.
QImage EmptySlot() {
    QImage image(128, 96, QImage::Format_RGB888);
    image.fill(QColor(250, 250, 250));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 200, 200), 2, Qt::DashLine));
    p.drawRoundedRect(QRectF(8, 8, 112, 80), 6, 6);
    p.setPen(QPen(QColor(180, 180, 180), 2));
    p.drawRect(QRectF(50, 30, 28, 36));
    return image;
}

// A page rectangle with seven blue lines at y = 24, 32, …, 72. Each line runs from x = 30 to 66,
// except the last, which stops at 52.
QImage Document() {
    QImage image(96, 96, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(QColor(255, 255, 250));
    p.drawRect(QRectF(22, 10, 52, 76));
    p.setPen(QPen(QColor(52, 120, 196), 2));
    for (int y = 24; y <= 72; y += 8) p.drawLine(30, y, y == 72 ? 52 : 66, y);
    return image;
}

// The icon alone uses ARGB32 with a transparent fill, so its corners are truly see-through instead
// of relying on a black key colour.
QImage Icon() {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(52, 120, 196));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(18, 30, 28, 20));
    p.drawRect(QRectF(28, 12, 8, 20));
    return image;
}

// Writes folder/id.png, with the format chosen from the .png suffix. On failure it reports to
// stderr and returns false instead of stopping, so main still writes the remaining files.
bool Save(const QString& folder, int id, const QImage& image) {
    const QString path = QStringLiteral("%1/%2.png").arg(folder).arg(id);
    if (image.save(path)) return true;
    std::fprintf(stderr, "orvane_art: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The application object must exist before any QPainter draws text, because fonts need the
    // platform plugin.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane_art <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // If the folder cannot be made, every Save fails later and the exit code becomes 1.
    QDir().mkpath(folder);
    // ok accumulates each Save result with &=, so one failure yields exit code 1 while every other
    // file is still attempted.
    bool ok = true;
    // The caption size follows the button height: 15 px for the 33- and 32-pixel-tall buttons, 12
    // px for the 21-pixel Browse button.
    for (const Button& b : kLanguageButtons)
        for (int language = 0; language < 3; ++language)
            for (int state = 0; state < 3; ++state)
                ok &= Save(folder, b.ids[language][state],
                           ButtonFace(b.w, b.h, QString::fromUtf8(b.captions[language]), state,
                                      b.h >= 30 ? 15 : 12));
    for (const FixedButton& b : kFixedButtons)
        for (int state = 0; state < 3; ++state)
            ok &= Save(folder, b.ids[state], ButtonFace(35, 32, QString::fromUtf8(b.caption), state, 12));
    // These three ids are given directly here instead of in a table.
    ok &= Save(folder, 165, EmptySlot());
    ok &= Save(folder, 194, Document());
    ok &= Save(folder, 128, Icon());
    return ok ? 0 : 1;
}
