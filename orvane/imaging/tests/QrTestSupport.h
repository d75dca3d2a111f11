#pragma once
// QR codes made with libqrencode for the barcode and capture-saving tests.
#include <qrencode.h>

#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace qrtest {

// A black-on-white QR symbol of data in one 8-bit segment (preceded by an ECI designator when eci > 0),
// modules of `module` pixels and a four-module quiet zone; empty when libqrencode refuses the data.
inline cv::Mat MakeQr(const std::string& data, int module = 6, unsigned eci = 0) {
    std::unique_ptr<QRinput, decltype(&QRinput_free)> input(QRinput_new2(0, QR_ECLEVEL_M), &QRinput_free);
    if (!input) return {};
    if (eci > 0 && QRinput_appendECIheader(input.get(), eci) != 0) return {};
    if (QRinput_append(input.get(), QR_MODE_8, static_cast<int>(data.size()),
                       reinterpret_cast<const unsigned char*>(data.data())) != 0)
        return {};
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeInput(input.get()), &QRcode_free);
    if (!code) return {};
    const int n = code->width, quiet = 4;
    cv::Mat img((n + 2 * quiet) * module, (n + 2 * quiet) * module, CV_8UC1, cv::Scalar(255));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                img(cv::Rect((x + quiet) * module, (y + quiet) * module, module, module)).setTo(0);
    return img;
}

// A white BGR page of the given size with the QR symbol of data at (x, y).
inline cv::Mat PageWithQr(cv::Size size, const std::string& data, int x = 40, int y = 40, int module = 6) {
    cv::Mat page(size, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Mat qr = MakeQr(data, module);
    if (qr.empty() || x + qr.cols > size.width || y + qr.rows > size.height) return {};
    cv::Mat roi = page(cv::Rect(x, y, qr.cols, qr.rows));
    cv::Mat qr3;
    cv::merge(std::vector<cv::Mat>{qr, qr, qr}, qr3);
    qr3.copyTo(roi);
    return page;
}

}  // namespace qrtest
