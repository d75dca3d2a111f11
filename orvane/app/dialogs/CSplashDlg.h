#pragma once
// The splash window shown while the cameras start: a frameless window of exactly the branding splash
// picture's size, centred on the primary screen, showing the picture. It draws the picture without
// owning it: the picture must outlive the window (the branding record's does). Without a picture it
// draws nothing. GUI thread only.
#include <QDialog>
#include <opencv2/core.hpp>

class CSplashDlg : public QDialog {
    Q_OBJECT
public:
    // Shows the branding record's splash picture.
    explicit CSplashDlg(QWidget* parent = nullptr);
    // Shows picture (8-bit BGR), which stays owned by the caller.
    CSplashDlg(QWidget* parent, const cv::Mat* picture);

    // Takes the picture, sizes the window to it and centres it on the primary screen.
    void OnInitDialog();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const cv::Mat* picture_ = nullptr;
};
