#pragma once
// Every window message number of Orvane, inside the program and to and from outside programs, each defined
// here once. Numbers are absolute (WM_USER is 1024). Inside the program a message to a window is a call:
//   - posted messages go through INotifyWindow::Post (capture/common/NotifyWindow.h), which the receiving
//     window implements as a queued call, so they are handled after the poster returns (threads, thumbnail
//     items);
//   - sent messages (the prefix combobox's WM_RESET_COUNTER) are Qt signals the main window connects
//     directly, so they are handled before the sender goes on;
//   - the preview's own protocol is served by typed methods of CPreviewState (capture/preview/PreviewState.h)
//     under its lock, named after the numbers below.
// 1224 has two names: the preview's WM_PREVIEW_WATERMARK and the OCR job's WM_OCR_PROGRESS. The two never
// meet, as the preview's numbers only reach a preview window and WM_OCR_PROGRESS only the OCR job dialog.
#include <cstdint>

// --- to the main window and its dialogs ---
// From the region-select window (which nothing creates); the main window returns 0.
inline constexpr uint32_t WM_REGION_SELECTED = 1057;
// From the continuous-shooting dialog and its inspect thread: wParam 0 take a picture, 1 finished.
inline constexpr uint32_t WM_CONTINUOUS_SHOOT = 1072;
// From the multi-page dialog when it closes (wParam 0).
inline constexpr uint32_t WM_MULTIPAGE_CLOSED = 1073;
// From the inspect thread to the continuous-shooting dialog: lParam the page state.
inline constexpr uint32_t WM_INSPECT_STATE = 1074;
// Sent by the prefix combobox when another prefix is chosen (both parameters 0): the counter starts at 0.
inline constexpr uint32_t WM_RESET_COUNTER = 1075;
// From the orientation thread: wParam 1 with lParam the angle, or (0, 0) when the thread ends itself.
inline constexpr uint32_t WM_ORIENTATION_RESULT = 1076;
// From the merge dialog when its merged file is ready (wParam the dialog).
inline constexpr uint32_t WM_MERGE_DONE = 1077;
// From a thumbnail item: wParam the item's id, lParam 1 a completed left click, 2 a right press.
inline constexpr uint32_t WM_THUMB_NOTIFY = 1104;
// From the capture layer: the camera's own still button was pressed; the main window captures (wParam 0,
// lParam 0).
inline constexpr uint32_t WM_SNAPSHOT_REQUEST = 1125;
// From the OCR worker to its job dialog: progress (ocr/job/OcrJobWorker.h).
inline constexpr uint32_t WM_OCR_PROGRESS = 1224;

// --- the preview window's own protocol (the methods of CPreviewState that serve each one) ---
// OnSubFrame: a picture-in-picture frame; a notice without a frame changes nothing.
inline constexpr uint32_t WM_PREVIEW_SUBFRAME = 1124;
// Posted to the owner window (the main window, which ignores it) on a double click on the picture.
inline constexpr uint32_t WM_PREVIEW_DBLCLK = 1126;
// AddCropBox, AddSubImageBox, AddWaterMark.
inline constexpr uint32_t WM_PREVIEW_ADDOBJECT = 1128;
// RemoveObject.
inline constexpr uint32_t WM_PREVIEW_REMOVEOBJECT = 1129;
// GetImage (2, 3), GetPieces (4), GetDisplayImage (5).
inline constexpr uint32_t WM_PREVIEW_GETIMAGE = 1130;
// OnFrame: a processed main frame.
inline constexpr uint32_t WM_PREVIEW_FRAME = 1131;
// SetMargins (0), SetRotation (1), StepZoom (6).
inline constexpr uint32_t WM_PREVIEW_SET = 1132;
// GetRect (0, 1), GetWaterMark (2).
inline constexpr uint32_t WM_PREVIEW_GETRECT = 1133;
// SetOverlayImage.
inline constexpr uint32_t WM_PREVIEW_WATERMARK = 1224;
// SetCanvasFlag.
inline constexpr uint32_t WM_PREVIEW_CANVASFLAG = 1225;

// --- to and from outside programs (the message bus of platform/winmsg) ---
// Sent at start-up to the window titled "OrvaneServer"; the answer kServerAnswerFree lets start-up go on.
inline constexpr uint32_t WM_SERVER_QUERY = 1109;
inline constexpr intptr_t kServerAnswerFree = 51;
// Inbound from the outside image program: write the exchange text into its shared mapping.
inline constexpr uint32_t WM_PUBLISH_IMAGE_PATH = 1280;
// Posted to the window titled "Image" once the mapping is written.
inline constexpr uint32_t WM_IMAGE_PATH_READY = 1281;
// Sent at shut-down to the companion program's window.
inline constexpr uint32_t WM_COMPANION_EXIT = 2024;
