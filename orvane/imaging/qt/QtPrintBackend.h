#pragma once
// The print module's printer through Qt PrintSupport (QPrinter at high resolution, QPrintDialog; CUPS
// underneath). A document for a queue of the print system starts only when the queue takes jobs, and
// the print system is asked whether it took the document once it ends (Qt does not say). GUI thread
// only; needs a QApplication.
#include <memory>
#include <string>

#include "CupsPrintSystem.h"
#include "print/PrintBackend.h"

class QPainter;
class QPrintDialog;
class QPrinter;
class QWidget;

class QtPrintBackend : public imaging::PrintBackend {
public:
    // parent owns the dialogs and message boxes (may be null). printSystem (not owned, outlives the back
    // end) is asked about the queues; null: CUPS.
    explicit QtPrintBackend(QWidget* parent = nullptr, platform::PrintSystem* printSystem = nullptr);
    ~QtPrintBackend() override;

    // A fresh high-resolution QPrinter is set up from options and shown in the dialog (kept whole on the
    // screen); copies are left to the driver when the printer supports them, else the module repeats the
    // document.
    bool ShowPrintDialog(const imaging::PrintDialogOptions& options,
                         imaging::PrintDialogResult* result) override;
    // Begins painting on the printer (document and page); 1 when that worked, else 0.
    int StartDocument(const std::string& name) override;
    void EndDocument() override;
    platform::PrintCheck Refusal() const override { return refusal_; }
    void AbortDocument() override;
    int PrintableWidth() const override;
    int PrintableHeight() const override;
    int DpiX() const override;
    int DpiY() const override;
    void DrawImage(const cv::Mat& image, const cv::Rect& target) override;
    void ReleasePrinter() override;
    void ShowErrorMessage(const std::string& text) override;

    // The printer chosen by the dialog; null before the dialog and after ReleasePrinter.
    QPrinter* printer() const { return printer_.get(); }

protected:
    // Runs the dialog modally; true when the user accepted. Tests override it to pick a printer (a PDF
    // file) without a user.
    virtual bool ExecDialog(QPrintDialog& dialog);
    // The print system's queue the chosen printer submits to; empty when it prints to a file. Tests stand
    // a queue in for their PDF file.
    virtual std::string ChosenQueue() const;

private:
    QWidget* parent_;
    platform::CupsPrintSystem cups_;
    platform::PrintSystem& printSystem_;
    std::string queue_;  // the started document's queue
    platform::PrintCheck refusal_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
};
