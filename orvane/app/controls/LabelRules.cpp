/*
 * Computes label and group box layout values without widgets. GradientBands splits a span into
 * fixed-point coloured bands, LabelTextFlags maps a static style and the text to Qt flags,
 * LabelClickOf chooses between notifying the parent, opening an address checked by IsOpenableLink,
 * or nothing, and GroupBoxGeometryOf gives the three rectangles CXPGroupBox paints.
 */
#include "controls/LabelRules.h"

#include <algorithm>

#include "CBrandingData.h"

std::vector<GradientBand> GradientBands(int left, int right, ColourRef start, ColourRef end) {
    std::vector<GradientBand> bands;
    const int width = right - left;
    if (width <= 0) return bands;
    // Example: left 0, right 250, red from 0 to 255: n = 100, step = 65280 / 100 = 652; band 0
    // spans 0 to 3, band 1 spans 2 to 6, and band 99 has red 99 * 652 >> 8 = 252, not 255.
    const int n = std::min(100, width);
    const int from[3] = {RedOf(start), GreenOf(start), BlueOf(start)};
    const int to[3] = {RedOf(end), GreenOf(end), BlueOf(end)};
    int acc[3], step[3];
    for (int c = 0; c < 3; ++c) {
        acc[c] = from[c] * 256;
        step[c] = (to[c] - from[c]) * 256 / n;
    }
    for (int i = 0; i < n; ++i) {
        // The 64-bit product keeps i * width from overflowing on wide spans.
        const int x0 = left + static_cast<int>(static_cast<long long>(i) * width / n);
        const int x1 =
            i == n - 1 ? right : left + static_cast<int>(static_cast<long long>(i + 1) * width / n) + 1;
        bands.push_back({x0, x1,
                         MakeColourRef(std::clamp(acc[0] >> 8, 0, 255), std::clamp(acc[1] >> 8, 0, 255),
                                       std::clamp(acc[2] >> 8, 0, 255))});
        for (int c = 0; c < 3; ++c) acc[c] += step[c];
    }
    return bands;
}

int LabelTextFlags(LabelStaticStyle style, const QString& text) {
    // Every style starts from top alignment except CentreImage, which replaces the flags entirely.
    int flags = Qt::AlignTop;
    switch (style) {
        case LabelStaticStyle::Centre:
            flags |= Qt::AlignHCenter | Qt::TextWordWrap;
            break;
        case LabelStaticStyle::Right:
            flags |= Qt::AlignRight | Qt::TextWordWrap;
            break;
        case LabelStaticStyle::LeftNoWrap:
            flags |= Qt::AlignLeft;
            break;
        case LabelStaticStyle::CentreImage:
            flags = Qt::AlignHCenter | Qt::TextWordWrap;
            // Only "\r\n" counts as a line break here; a text with a lone "\n" still gets the
            // single-line centring.
            if (!text.contains(QStringLiteral("\r\n"))) flags = Qt::AlignCenter | Qt::TextSingleLine;
            break;
        case LabelStaticStyle::Left:
            flags |= Qt::AlignLeft | Qt::TextWordWrap;
            break;
    }
    // Added after the switch, so tabs expand in every style.
    if (text.contains(QLatin1Char('\t'))) flags |= Qt::TextExpandTabs;
    return flags;
}

LabelClick LabelClickOf(bool notifyParent, int link, const std::string& linkAddress,
                        const std::string& text) {
    // Notifying wins over any link setting; the address stays empty.
    if (notifyParent) return {LabelClick::NotifyParent, {}};
    std::string target;
    if (link == 1) {
        target = linkAddress.empty() ? text : linkAddress;
    } else if (link == 2) {
        target = "mailto:" + text;
    } else {
        return {};
    }
    // A target IsOpenableLink rejects gives Nothing, not Open.
    if (!IsOpenableLink(target)) return {};
    return {LabelClick::Open, target};
}

GroupBoxGeometry GroupBoxGeometryOf(int width, int height, int textWidth, int textHeight, int captionStyle,
                                    int align) {
    GroupBoxGeometry g;
    constexpr int kMargin = 8;
    int x = kMargin;
    if (align == 1) {
        // Centring ignores the margin: width 100 and text 40 give x 30; right alignment gives 100
        // - 8 - 40 = 52. A caption wider than the box gives a negative x.
        x = (width - textWidth) / 2;
    } else if (align == 2) {
        x = width - kMargin - textWidth;
    }
    if (captionStyle != 0) {
        // Text height 16 gives a band 20 high, the caption from y 2 to 18 and the client area from
        // 20 down.
        const int bandHeight = textHeight + 4;
        g.frame = {0, 0, width, bandHeight};
        g.client = {0, bandHeight, width, height};
        g.caption = {x, 2, x + textWidth, 2 + textHeight};
    } else {
        // The frame's top line runs through the caption's middle: height 16 puts it at 8; the
        // client area sits one pixel inside the frame.
        const int top = textHeight / 2;
        g.frame = {0, top, width, height};
        g.client = {1, top + 1, width - 1, height - 1};
        g.caption = {x, 0, x + textWidth, textHeight};
    }
    return g;
}
