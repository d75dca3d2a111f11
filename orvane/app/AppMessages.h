#pragma once
// Every window message number of Orvane, inside the program and to and from outside programs. Numbers are
// absolute (WM_USER is 1024). Inside the program a message to the main window is a call:
//   - posted messages go through INotifyWindow::Post, which the main window implements as a queued call,
//     so they are handled after the poster returns (threads, thumbnail items);
//   - sent messages (the prefix combobox's WM_RESET_COUNTER) are Qt signals the main window connects
//     directly, so they are handled before the sender goes on.
// The two capture-layer numbers are defined beside the capture code that posts them and come with this
// header: WM_SNAPSHOT_REQUEST 1125 (common/NotifyWindow.h) and WM_PREVIEW_DBLCLK 1126
// (preview/PreviewMessages.h).
#include <cstdint>

#include "common/NotifyWindow.h"
#include "preview/PreviewMessages.h"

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
// From the OCR worker to its job dialog: progress.
inline constexpr uint32_t WM_OCR_PROGRESS = 1224;

// To and from outside programs (the message bus of platform/winmsg):
// sent at start-up to the window titled "OrvaneServer"; the answer kServerAnswerFree lets start-up go on.
inline constexpr uint32_t WM_SERVER_QUERY = 1109;
inline constexpr intptr_t kServerAnswerFree = 51;
// inbound from the outside image program: write the exchange text into its shared mapping.
inline constexpr uint32_t WM_PUBLISH_IMAGE_PATH = 1280;
// posted to the window titled "Image" once the mapping is written.
inline constexpr uint32_t WM_IMAGE_PATH_READY = 1281;
// sent at shut-down to the companion program's window.
inline constexpr uint32_t WM_COMPANION_EXIT = 2024;
