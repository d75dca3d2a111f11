/*
 * Runs the main window modally, then closes the exchange mapping if it was opened.
 */
#include "main/COrvaneApp.h"

bool COrvaneApp::InitInstance() {
    COrvaneDlg dlg(services_, exchangeText);
    mainWindow_ = &dlg;
    modalResult_ = dlg.DoModal();
    mainWindow_ = nullptr;
    if (dlg.exchangeMapping.IsOpen()) dlg.exchangeMapping.Close();
    return false;
}
