#pragma once
// A thumbnail pager that collects captures for one PDF or TIFF file, a sibling of the multi-page dialog
// (see CMultiPageDlg.h) that nothing in the program opens. It differs in: slots at x = 20; only "<" and
// ">" page; the caption is "存为:%s" with the output name and the texts do not follow the language; every
// TIFF page is a colour JPEG page with the settings' DPI and JPEG quality. GUI thread only.
#include "dialogs/capture/CMultiPageDlg.h"

class CPdfTifDlg : public CMultiPageDlg {
    Q_OBJECT
public:
    CPdfTifDlg(ICaptureDialogOwner* owner, int mode, CaptureDialogServices services = {});

private:
    static Variant MakeVariant();
};
