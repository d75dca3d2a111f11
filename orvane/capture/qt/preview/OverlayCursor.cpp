/*
 * Maps each overlay cursor to the Qt shape the preview widget sets on itself; any value not
 * listed, Arrow included, becomes the arrow cursor.
 */
#include "preview/OverlayCursor.h"

Qt::CursorShape ToQtCursor(overlay::Cursor cursor) {
    switch (cursor) {
        case overlay::Cursor::Cross:
            return Qt::CrossCursor;
        case overlay::Cursor::SizeAll:
            return Qt::SizeAllCursor;
        // SizeNWSE runs from top-left to bottom-right, which Qt calls the forward diagonal.
        case overlay::Cursor::SizeNWSE:
            return Qt::SizeFDiagCursor;
        case overlay::Cursor::SizeNESW:
            return Qt::SizeBDiagCursor;
        case overlay::Cursor::SizeNS:
            return Qt::SizeVerCursor;
        case overlay::Cursor::SizeWE:
            return Qt::SizeHorCursor;
        case overlay::Cursor::Arrow:
        default:
            return Qt::ArrowCursor;
    }
}
