#pragma once
// The capture program's application object: it runs the one main window modally and ends when the window
// closes. GUI thread only; a QApplication must exist.
#include <string>

#include "main/COrvaneDlg.h"

class COrvaneApp {
public:
    explicit COrvaneApp(OrvaneServices services = {}) : services_(std::move(services)) {}

    // The text handed to the outside image program through the shared mapping; nothing sets it.
    std::string exchangeText;

    // Runs the main window modally; afterwards closes the image program's mapping when it was opened.
    // Returns false: the process ends when the window has closed.
    bool InitInstance();
    // The main window while it runs, else null.
    COrvaneDlg* MainWindow() const { return mainWindow_; }
    // The result of the main window's modal run.
    int ModalResult() const { return modalResult_; }

private:
    OrvaneServices services_;
    COrvaneDlg* mainWindow_ = nullptr;
    int modalResult_ = 0;
};
