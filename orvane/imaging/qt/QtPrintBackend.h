#pragma once
// The print module's printer through Qt PrintSupport (QPrinter at high resolution, QPrintDialog; CUPS
// underneath). GUI thread only; needs a QApplication.
#include <memory>

#include "print/PrintBackend.h"

class QPainter;
class QPrintDialog;
class QPrinter;
class QWidget;

class QtPrintBackend : public imaging::PrintBackend {
public:
    // parent owns the dialogs and message boxes (may be null).
    explicit QtPrintBackend(QWidget* parent = nullptr);
    ~QtPrintBackend() override;

    // A fresh high-resolution QPrinter is set up from options and shown in the dialog (kept whole on the
    // screen); copies are left to the driver when the printer supports them, else the module repeats the
    // document.
    bool ShowPrintDialog(const imaging::PrintDialogOptions& options,
                         imaging::PrintDialogResult* result) override;
    // Begins painting on the printer (document and page); 1 when that worked, else 0.
    int StartDocument(const std::string& name) override;
    void EndDocument() override;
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

private:
    QWidget* parent_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
};
