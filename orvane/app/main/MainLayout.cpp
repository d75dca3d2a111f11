/*
 * Holds the main window's control table and the arithmetic around it, with no widgets. Dialog
 * units become pixels one edge at a time. The layout table and FollowSizeChange say which ids move
 * on a resize and how, and SizeTracker limits those moves to maximise and restore transitions.
 * ThumbnailSlot gives each strip slot's rectangle, and ThumbnailOrder keeps the four slots in age
 * order. The two tables are built once, on first use.
 */
#include "main/MainLayout.h"

#include <algorithm>

namespace {

// a * b / c rounded half away from zero, for the non-negative values of a layout
int MulDivRound(int a, int b, int c) {
    // Doubling the product and adding c before dividing by 2c adds one half: 5 * 3 / 2 = 7.5 gives
    // (30 + 2) / 4 = 8.
    return (a * b * 2 + c) / (2 * c);
}

}  // namespace

const std::vector<ControlSpec>& MainControls() {
    using K = ControlKind;
    // Built once on the first call; rows are id, kind, resource text, then x, y, width, height in
    // dialog units.
    static const std::vector<ControlSpec> controls = {
        {1041, K::ImageButton, "系统参数", 451, 8, 44, 22},
        {1003, K::ImageButton, "视频参数", 498, 8, 44, 22},
        {1005, K::ImageButton, "退出程序", 546, 8, 44, 22},
        {1007, K::Frame, "", 83, 7, 362, 375},
        {1078, K::Frame, "", 55, 7, 20, 20},
        {1157, K::Frame, "", 55, 33, 20, 20},
        {1051, K::GroupBox, "", 450, 32, 142, 66},
        {1106, K::Label, "曝光度", 455, 50, 22, 8},
        {1042, K::Slider, "", 475, 47, 67, 15},
        {1043, K::Edit, "", 541, 47, 16, 14},
        {1056, K::CheckBox, "自动", 560, 49, 29, 10},
        {1011, K::ImageButton, "L90", 455, 68, 23, 21},
        {1008, K::ImageButton, "180", 482, 68, 23, 21},
        {1010, K::ImageButton, "R90", 509, 68, 23, 21},
        {1032, K::ImageButton, "切换", 536, 68, 23, 21},
        {1081, K::ImageButton, "曝光", 563, 68, 23, 21},
        {1052, K::GroupBox, "", 450, 100, 142, 50},
        {1058, K::Radio, "固定前缀", 456, 114, 41, 9, true},
        {1057, K::Radio, "时间命名", 501, 114, 40, 9},
        {1089, K::Radio, "自由命名", 545, 114, 39, 9},
        {1108, K::Label, "前缀：", 456, 133, 24, 9},
        {1099, K::Combo, "", 480, 132, 34, 13},
        {1109, K::Label, " +", 515, 132, 8, 13},
        {1060, K::Edit, "", 525, 131, 17, 14},
        {1033, K::ImageButton, "浏览图像", 544, 131, 40, 14},
        {1053, K::GroupBox, "", 450, 152, 142, 33},
        {1045, K::Radio, "不切边", 458, 166, 40, 10, true},
        {1046, K::Radio, "校正去边", 500, 166, 45, 10},
        {1047, K::Radio, "自定义", 548, 166, 40, 10},
        {1012, K::GroupBox, "", 450, 187, 142, 33},
        {1013, K::Radio, "彩色", 456, 201, 30, 10, true},
        {1014, K::Radio, "灰度", 489, 201, 30, 10},
        {1015, K::Radio, "黑白", 522, 201, 30, 10},
        {1077, K::Radio, "反色", 557, 201, 30, 10},
        {1035, K::CheckBox, "合并图像", 454, 224, 43, 10},
        {1037, K::CheckBox, "存储为多页TIF文件", 517, 224, 71, 10},
        {1048, K::CheckBox, "条形码识别", 454, 238, 50, 10},
        {1036, K::CheckBox, "存储为同一PDF文件", 517, 238, 73, 10},
        {1018, K::ImageButton, "拍摄", 453, 253, 138, 21},
        {1024, K::ImageButton, "拍摄为PDF", 453, 277, 138, 21},
        {1023, K::ImageButton, "复       印", 453, 301, 138, 21},
        {1034, K::ImageButton, "文字识别", 453, 325, 138, 21},
        {1083, K::ImageButton, "录像", 453, 349, 138, 21},
        {1085, K::ImageButton, "连续拍摄", 453, 373, 138, 21},
        {1166, K::CentredLabel, "", 89, 387, 347, 8},
    };
    return controls;
}

IntRect DialogUnitsToPixels(int x, int y, int width, int height, DialogBaseUnits base) {
    // Each edge is rounded, not the width: x 451 and width 44 with base x 6 give left (5412 + 4) /
    // 8 = 677 and right (495 * 12 + 4) / 8 = 743, so the control is 66 pixels wide.
    return IntRect{MulDivRound(x, base.x, 4), MulDivRound(y, base.y, 8), MulDivRound(x + width, base.x, 4),
                   MulDivRound(y + height, base.y, 8)};
}

std::array<int, kLayoutTableSize> LayoutTable() {
    std::array<int, kLayoutTableSize> table;
    // Entries not set below stay -1: 40 to 42 and 46 onward; the forty right-side ids fill 0 to 39
    // in order.
    table.fill(-1);
    const int rightSide[] = {1041, 1003, 1005, 1051, 1106, 1042, 1043, 1056, 1011, 1008,
                             1010, 1032, 1081, 1052, 1058, 1057, 1089, 1108, 1099, 1109,
                             1060, 1033, 1053, 1045, 1046, 1047, 1012, 1013, 1014, 1015,
                             1077, 1035, 1037, 1048, 1036, 1018, 1023, 1024, 1034, 1083};
    int i = 0;
    for (int id : rightSide) table[i++] = id;
    table[43] = 1007;
    table[44] = 1166;
    table[45] = 1085;
    return table;
}

IntRect FollowSizeChange(int id, const IntRect& r, int dx, int dy) {
    if (id == 1007) return IntRect{r.left, r.top, r.right + dx, r.bottom + dy};
    if (id == 1166) return IntRect{r.left, r.top + dy, r.right + dx, r.bottom + dy};
    // Any id other than the preview area and notice label, including ids not in the table, shifts
    // right by dx and never by dy.
    return IntRect{r.left + dx, r.top, r.right + dx, r.bottom};
}

bool SizeTracker::ShouldMove(int kind) {
    // A Minimised message changes neither flag and never moves, so maximise, minimise, restore
    // still counts as the first restore after a maximise.
    if (kind == Maximised && !maximised_) {
        maximised_ = true;
        restored_ = false;
        return true;
    }
    if (kind == Restored && !restored_) {
        restored_ = true;
        maximised_ = false;
        return true;
    }
    return false;
}

bool SizeTracker::WouldMove(int kind) const {
    return (kind == Maximised && !maximised_) || (kind == Restored && !restored_);
}

IntRect ThumbnailSlot(int index, int clientHeight) {
    // Four equal slots share the height below the logo's 75 pixels, each leaving a 5-pixel gap:
    // client height 475 gives s = 100 and slot 1 from 175 to 270.
    const int s = (clientHeight - 75) / 4;
    return IntRect{5, 75 + index * s, kThumbnailStripRight, 75 + index * s + s - 5};
}

IntRect ClearOfThumbnailStrip(int id, IntRect rect) {
    // Only the left edge is raised, to at least 140; the other edges are kept.
    if (id == 1007 || id == 1166) rect.left = std::max(rect.left, kThumbnailStripRight + 5);
    return rect;
}

ThumbnailOrder::ThumbnailOrder() {
    for (int i = 0; i < kThumbnailSlots; ++i) slots_[i] = i;
}

ThumbnailOrder::Place ThumbnailOrder::Add() {
    if (shown_ < kThumbnailSlots) return {slots_[shown_++], false};
    // When all four places show a thumbnail, rotating left sends the oldest slot to the back:
    // {0,1,2,3} becomes {1,2,3,0} and slot 0 is reused.
    std::rotate(slots_.begin(), slots_.begin() + 1, slots_.end());
    return {slots_.back(), true};
}

bool ThumbnailOrder::Remove(int slot) {
    const auto end = slots_.begin() + shown_;
    const auto at = std::find(slots_.begin(), end, slot);
    if (at == end) return false;
    // Only the shown places are searched and rotated, so the freed slot lands just after the last
    // shown one: {1,2,3,0} without slot 2 is {1,3,0,2} with three shown, and the next Add returns
    // slot 2.
    std::rotate(at, at + 1, end);
    --shown_;
    return true;
}
