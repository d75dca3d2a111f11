#pragma once
// The Qt cursor shape of an overlay cursor.
#include <Qt>

#include "preview/OverlayGeometry.h"

Qt::CursorShape ToQtCursor(overlay::Cursor cursor);
