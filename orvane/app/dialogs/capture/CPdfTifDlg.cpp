/*
 * Builds one Variant with this sibling's differences and passes it, with language 0, to the
 * multi-page dialog's protected constructor.
 */
#include "dialogs/capture/CPdfTifDlg.h"

CMultiPageDlg::Variant CPdfTifDlg::MakeVariant() {
    Variant v;
    v.slotX = 20;
    v.groupPaging = false;
    v.languageTexts = false;
    v.colourTiffPages = true;
    v.tiffQuality = true;
    v.captionWithFileName = true;
    return v;
}

CPdfTifDlg::CPdfTifDlg(ICaptureDialogOwner* owner, int mode, CaptureDialogServices services)
    : CMultiPageDlg(owner, mode, 0, std::move(services), MakeVariant()) {}
