// GIF files: written through the capture save path and WriteImageFile, decoded again with giflib here
// (independently of the reader under test) and compared with the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <gif_lib.h>
#include <opencv2/imgproc.hpp>

#include "FilesTestSupport.h"
#include "files/GifCodec.h"
#include "files/ImageFiles.h"
#include "files/ImageLoading.h"
#include "save/ImageSaver.h"

namespace fs = std::filesystem;

namespace {

// The first picture of a GIF file as BGR, and the size of the colour table it uses.
struct DecodedGif {
    // Decoded first picture. It stays empty when giflib cannot open or read the file, or when the
    // picture does not start at the top-left corner.
    cv::Mat bgr;
    // Entry count of the colour table that picture uses, or 0 when nothing was decoded.
    int colours = 0;
};

// Decodes with giflib alone, so the checks do not rest on the program's reader. The picture's own
// colour table is preferred over the global one, and each raster index is looked up in it and
// stored as BGR.
DecodedGif DecodeWithGiflib(const std::string& path) {
    DecodedGif out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return out;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        const SavedImage& image = gif->SavedImages[0];
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        // Only a picture placed at 0,0 is taken, because the output has just the picture's own
        // size and no screen canvas to place it on.
        if (map && image.ImageDesc.Left == 0 && image.ImageDesc.Top == 0) {
            out.colours = map->ColorCount;
            out.bgr.create(image.ImageDesc.Height, image.ImageDesc.Width, CV_8UC3);
            for (int y = 0; y < out.bgr.rows; ++y)
                for (int x = 0; x < out.bgr.cols; ++x) {
                    const GifColorType& c = map->Colors[image.RasterBits[y * out.bgr.cols + x]];
                    out.bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(c.Blue, c.Green, c.Red);
                }
        }
    }
    // Closing frees whatever DGifSlurp read, whether the read succeeded or not.
    DGifCloseFile(gif, &error);
    return out;
}

cv::Mat Grey(const cv::Mat& bgr) {
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// A grey page holding every level, and some text-like strokes.
cv::Mat GreyPage() {
    cv::Mat page(200, 300, CV_8UC1);
    for (int y = 0; y < page.rows; ++y)
        for (int x = 0; x < page.cols; ++x) page.at<uint8_t>(y, x) = static_cast<uint8_t>((x + 7 * y) % 256);
    cv::putText(page, "Grey 0123", {10, 120}, cv::FONT_HERSHEY_SIMPLEX, 1.5, cv::Scalar(0), 3);
    return page;
}

cv::Mat BilevelPage() {
    cv::Mat page(210, 297, CV_8UC1, cv::Scalar(255));
    cv::putText(page, "Bilevel page", {10, 100}, cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(0), 2);
    cv::rectangle(page, {5, 150}, {290, 200}, cv::Scalar(0), 1);
    return page;
}

// Far more than 256 colours: smooth two-way colour gradients, flat patches and (non-negative) noise.
cv::Mat ColourPage() {
    cv::Mat page(240, 320, CV_8UC3);
    for (int y = 0; y < page.rows; ++y)
        for (int x = 0; x < page.cols; ++x)
            page.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uint8_t>(x * 255 / 319), static_cast<uint8_t>(y * 255 / 239),
                          static_cast<uint8_t>(255 - (x + y) * 255 / 558));
    cv::rectangle(page, {20, 20}, {120, 100}, cv::Scalar(250, 250, 250), -1);
    cv::rectangle(page, {180, 140}, {300, 220}, cv::Scalar(30, 40, 200), -1);
    cv::Mat noise(page.size(), CV_8UC3);
    // Normal noise with mean 0 written into 8-bit pixels loses its negative half to saturation,
    // and cv::add then clips sums at 255.
    cv::RNG(11).fill(noise, cv::RNG::NORMAL, 0, 6);
    cv::Mat noisy;
    cv::add(page, noise, noisy);
    return noisy;
}

class GifFilesTest : public filestest::TempFolder {};

TEST_F(GifFilesTest, GreyAndBilevelPagesComeBackExactly) {
    struct Case {
        const char* name;
        cv::Mat page;
        int colours;
    };
    // The grey page uses all 256 levels and the bilevel page only 0 and 255, so their tables must
    // have exactly those sizes. The upper-case extension must be accepted as well.
    const Case cases[] = {{"grey.gif", GreyPage(), 256}, {"bilevel.GIF", BilevelPage(), 2}};
    for (const Case& c : cases) {
        ASSERT_TRUE(imaging::WriteImageFile(Path(c.name), c.page)) << c.name;
        const DecodedGif back = DecodeWithGiflib(Path(c.name));
        ASSERT_FALSE(back.bgr.empty()) << c.name << " is no GIF giflib reads";
        EXPECT_EQ(back.colours, c.colours) << c.name;
        cv::Mat channels[3];
        cv::split(back.bgr, channels);
        // Every channel must equal the grey page, so each palette entry used must have equal red,
        // green and blue.
        for (const cv::Mat& channel : channels)
            EXPECT_EQ(cv::norm(channel, c.page, cv::NORM_INF), 0.0) << c.name;
        // and through the program's own readers
        EXPECT_EQ(cv::norm(Grey(imaging::ReadImageFile(Path(c.name))), c.page, cv::NORM_INF), 0.0) << c.name;
        EXPECT_EQ(cv::norm(Grey(imaging::LoadImageAsBgr(Path(c.name))), c.page, cv::NORM_INF), 0.0) << c.name;
    }
}

TEST_F(GifFilesTest, AColourPageIsDitheredOntoItsOwnPalette) {
    const cv::Mat page = ColourPage();
    ASSERT_TRUE(imaging::WriteImageFile(Path("colour.gif"), page));
    const DecodedGif back = DecodeWithGiflib(Path("colour.gif"));
    ASSERT_FALSE(back.bgr.empty());
    // The page has far more than 256 colours, so the table is filled to its largest size and
    // dithering has to carry the rest.
    EXPECT_EQ(back.colours, 256);
    ASSERT_EQ(back.bgr.size(), page.size());
    // Seen from a little way off (a 7 × 7 mean) the picture is the page: dithering keeps the local
    // colour where single pixels are off by a palette step.
    cv::Mat pageMean, backMean, difference;
    cv::blur(page, pageMean, {7, 7});
    cv::blur(back.bgr, backMean, {7, 7});
    cv::absdiff(pageMean, backMean, difference);
    const cv::Scalar meanError = cv::mean(difference);
    for (int c = 0; c < 3; ++c) EXPECT_LT(meanError[c], 2.5) << "channel " << c;
    // the flat patches keep their colour
    for (const cv::Rect& patch : {cv::Rect(30, 30, 80, 60), cv::Rect(190, 150, 100, 60)})
        EXPECT_LT(cv::norm(cv::mean(back.bgr(patch)), cv::mean(page(patch))), 1.5) << patch;
    // dithered, not banded: the smooth gradient takes more than one colour in most 4 × 4 cells
    int mixed = 0, cells = 0;
    // Rows 110..129 and columns 0..159 lie below the first flat patch and left of the second. This
    // gives 5 × 40 = 200 cells of plain gradient, of which more than 100 must hold two colours.
    for (int y = 110; y + 4 <= 130; y += 4)
        for (int x = 0; x + 4 <= 160; x += 4, ++cells) {
            const cv::Mat cell = back.bgr(cv::Rect(x, y, 4, 4));
            bool differs = false;
            for (int i = 1; i < 16 && !differs; ++i)
                differs = cell.at<cv::Vec3b>(i / 4, i % 4) != cell.at<cv::Vec3b>(0, 0);
            mixed += differs;
        }
    EXPECT_GT(mixed * 2, cells);
    // The program's reader must give exactly the palette colours that giflib gives.
    EXPECT_EQ(cv::norm(imaging::ReadImageFile(Path("colour.gif")), back.bgr, cv::NORM_INF), 0.0);
}

TEST_F(GifFilesTest, TheGifFormatOfACaptureWritesAGif) {
    const bool haveFile = filestest::HaveTool("file");
    // The colorMode values 0, 1 and 2 are paired with the colour, grey and bilevel pages in that
    // order. The store folder is emptied each time, so the listing shows only this save.
    for (int colour : {0, 1, 2}) {
        fs::remove_all(Path("store"));
        fs::create_directories(Path("store"));
        CSystemInfo s;
        s.effectiveFolder = Path("store");
        s.imageFormat = 5;
        s.colorMode = colour;
        CImageSaver saver(2);
        saver.SetSettings(s);
        cv::Mat page = colour == 0 ? ColourPage() : colour == 1 ? GreyPage() : BilevelPage();
        const std::vector<cv::Mat> images{page};
        std::vector<std::string> written;
        // The base path has no extension. The saver adds one, and the single file written must end
        // in .GIF.
        saver.SaveImages(&images, Path("store/IMG00001"), &written);
        ASSERT_EQ(written, std::vector<std::string>{Path("store/IMG00001.GIF")}) << colour;
        EXPECT_EQ(std::vector<std::string>{"IMG00001.GIF"}, [&] {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(Path("store")))
                names.push_back(e.path().filename().string());
            return names;
        }()) << colour;
        EXPECT_TRUE(imaging::IsGifFile(written[0])) << colour;
        if (haveFile) {
            // When the file tool is installed, its description must start with the GIF type, as a
            // check outside the program itself.
            const std::string type = filestest::RunCommand("file -b '" + written[0] + "'");
            EXPECT_EQ(type.rfind("GIF image data", 0), 0u) << colour << ": " << type;
        }
        const DecodedGif back = DecodeWithGiflib(written[0]);
        ASSERT_FALSE(back.bgr.empty()) << colour;
        // The colour page is dithered, so only the grey and bilevel pages are compared pixel for
        // pixel.
        if (colour != 0) {
            EXPECT_EQ(cv::norm(Grey(back.bgr), page, cv::NORM_INF), 0.0) << colour;
        }
    }
}

TEST_F(GifFilesTest, WhatCannotBeAGifIsRefused) {
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(imaging::EncodeGif(cv::Mat(), &bytes));
    EXPECT_FALSE(imaging::EncodeGif(cv::Mat(4, 4, CV_8UC4, cv::Scalar::all(9)), &bytes));
    EXPECT_FALSE(imaging::EncodeGif(cv::Mat(4, 4, CV_16UC1, cv::Scalar::all(9)), &bytes));
    // Each refusal must leave the output buffer exactly as it was.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
    // a one-colour page still makes a valid GIF
    ASSERT_TRUE(imaging::WriteImageFile(Path("flat.gif"), cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3))));
    const DecodedGif back = DecodeWithGiflib(Path("flat.gif"));
    ASSERT_FALSE(back.bgr.empty());
    EXPECT_EQ(cv::norm(back.bgr, cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)), cv::NORM_INF), 0.0);
    // a file that is not a GIF is not read as one
    filestest::WriteBytes(Path("fake.gif"), {'G', 'I', 'F', '8', '9', 'a', 0, 0});
    // The file holds only the six-byte signature and two more bytes, so the header is cut short
    // and both readers must return empty.
    EXPECT_TRUE(imaging::ReadGifFile(Path("fake.gif")).empty());
    EXPECT_TRUE(imaging::ReadImageFile(Path("fake.gif")).empty());
}

}  // namespace
