// The OCR job's worker with scripted recognisers: its notices, results, states, the text-file fallback,
// and stop requests from another thread at every stage of the job.
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <cerrno>

#include "OcrJobTestSupport.h"
#include "OcrJobWorker.h"
#include "OcrTestSupport.h"
#include "Paths.h"
#include "PlantedFifo.h"
#include "TestWait.h"
#include "TextCodec.h"

using namespace ocr;
using namespace ocrjobtest;

namespace {

namespace fs = std::filesystem;

// Records what it is given; returns result and, when that is "written", writes the text to the path.
class FakeWriter : public IWordWriter {
public:
    void SetFilePath(const std::string& p) override { path = p; }
    void SetText(const std::string& t) override { text = t; }
    // calls counts every export so tests can show the writer was never reached; a file is written
    // only when result is kWordWritten, so any other result leaves none.
    int Export() override {
        ++calls;
        if (result == kWordWritten) ocrtest::WriteFileBytes(path, text);
        return result;
    }
    int result = kWordWritten;
    int calls = 0;
    std::string path;
    std::string text;
};

// Scripted recognisers hand the worker GBK bytes, as the page recogniser does; the tests compare
// what reaches the writer in UTF-8.
const std::string kGbkText = platform::Utf8ToGbk("第一行\r\n第二行      并排");
const std::string kGbkStep = platform::Utf8ToGbk("图像预处理");
const std::string kGbkLast = platform::Utf8ToGbk("字符识别中，识别处理已经完成99.900%");

// Reports two steps and reads kGbkText.
bool ReadsTheText(const cv::Mat&, std::string* text, const OcrProgressCallback& callback) {
    // A true return from the callback means stop, and the recogniser then returns false without
    // setting text; 0.999 shows the percent is truncated to 99.
    if (callback(0.0, kGbkStep.c_str()) || callback(0.999, kGbkLast.c_str())) return false;
    *text = kGbkText;
    return true;
}

// One worker wired to a recording sink, a fake writer and a scripted recogniser whose template
// always loads, with a small page and page.doc in a fresh folder as its target.
struct Job {
    RecordingSink sink;
    FakeWriter writer;
    OcrJobWorker worker{sink, writer};
    ocrtest::TempFolder folder;

    explicit Job(ScriptedRecognizer::Script script) {
        worker.SetRecognizerFactory(ScriptedFactory(std::move(script)));
        worker.SetImage(SomePage());
        worker.SetFilePath(folder.File("page.doc"));
    }
};

}  // namespace

TEST(OcrJobWorker, WritesTheTextAndCarriesEveryStatusWithItsNotice) {
    Job job(ReadsTheText);
    std::string templatePath;
    // This factory keeps the path handed to the template load so the test can check it resolves
    // beside the executable.
    job.worker.SetRecognizerFactory([&templatePath] {
        return std::make_unique<ScriptedRecognizer>(
            [&templatePath](const std::string& path) {
                templatePath = path;
                return true;
            },
            ReadsTheText);
    });
    job.worker.RecognizeThreadProc();

    EXPECT_EQ(templatePath, platform::ExecutableDir() + "/OCR_RLDA_LN_Gra.tpl");
    const std::vector<Notice> notices = job.sink.Notices();
    // Two notices come from the script, then one at 100 that repeats the last status, then the
    // final notice with 101 in wParam and the result in lParam.
    ASSERT_EQ(notices.size(), 4u);
    const std::string last = "字符识别中，识别处理已经完成99.900%";
    const std::pair<int, std::string> expected[] = {{0, "图像预处理"}, {99, last}, {100, last}, {101, ""}};
    for (size_t i = 0; i < notices.size(); ++i) {
        EXPECT_EQ(notices[i].wParam, expected[i].first) << i;
        EXPECT_EQ(notices[i].status, expected[i].second) << i;
    }
    EXPECT_EQ(notices[3].lParam, kOcrWritten);
    EXPECT_EQ(job.worker.GetState(), kOcrWriting);
    EXPECT_EQ(job.writer.path, job.folder.File("page.doc"));
    EXPECT_EQ(job.writer.text, "第一行\r\n第二行      并排");  // the ANSI code page: UTF-8
    EXPECT_EQ(job.worker.GetFilePath(), job.folder.File("page.doc"));
}

// For each failure the test checks the final results, the end state, whether a recogniser was
// built, that the writer was never called and that nothing was written to the folder.
TEST(OcrJobWorker, EachFailureEndsWithItsResultAndState) {
    struct Case {
        const char* what;
        bool emptyImage;
        bool templateLoads;
        ScriptedRecognizer::Script script;
        std::vector<int> results;  // final notices
        int state;
    };
    // Fails without reporting any progress.
    const auto fails = [](const cv::Mat&, std::string*, const OcrProgressCallback&) { return false; };
    // Reports once and then throws; the worker ends in kOcrException and posts no final notice.
    const auto throws = [](const cv::Mat&, std::string*, const OcrProgressCallback& callback) -> bool {
        callback(0.0, "");
        throw std::runtime_error("engine");
    };
    const Case cases[] = {
        {"empty image", true, true, ReadsTheText, {kOcrNoImage}, kOcrIdle},
        {"template missing", false, false, ReadsTheText, {kOcrTemplateMissing}, kOcrIdle},
        {"recognition fails", false, true, fails, {kOcrFailed}, kOcrFailedOrStopped},
        {"exception", false, true, throws, {}, kOcrException},  // no final notice
    };
    for (const Case& c : cases) {
        Job job(c.script);
        // Replacing the image with an empty Mat makes the job stop before any recogniser is built.
        if (c.emptyImage) job.worker.SetImage(cv::Mat());
        int built = 0;
        const bool loads = c.templateLoads;
        const ScriptedRecognizer::Script script = c.script;
        // The factory is replaced per case so loads decides whether the template loads, and built
        // counts how many recognisers are made.
        job.worker.SetRecognizerFactory([&built, loads, script] {
            ++built;
            return std::make_unique<ScriptedRecognizer>([loads](const std::string&) { return loads; },
                                                        script);
        });
        job.worker.RecognizeThreadProc();
        EXPECT_EQ(job.sink.Results(), c.results) << c.what;
        EXPECT_EQ(job.worker.GetState(), c.state) << c.what;
        // Only the empty image stops before the factory is called; every other case builds exactly
        // one recogniser.
        EXPECT_EQ(built, c.emptyImage ? 0 : 1) << c.what;
        EXPECT_EQ(job.writer.calls, 0) << c.what;
        EXPECT_TRUE(fs::is_empty(job.folder.Path())) << c.what;
    }
}

TEST(OcrJobWorker, AFailingWriterLeavesTheTextInATextFileOfTheSameName) {
    Job job(ReadsTheText);
    job.writer.result = kWordNotAvailable;
    ocrtest::WriteFileBytes(job.folder.File("page.txt"),
                            std::string(500, 'x'));  // truncated, not appended to
    job.worker.RecognizeThreadProc();
    EXPECT_EQ(job.sink.Results(), std::vector<int>{kOcrWritten});
    EXPECT_EQ(job.worker.GetState(), kOcrWriting);
    // The file path is switched to the .txt name, which callers read after the job.
    EXPECT_EQ(job.worker.GetFilePath(), job.folder.File("page.txt"));
    EXPECT_EQ(ocrtest::ReadFileBytes(job.folder.File("page.txt")), "第一行\r\n第二行      并排");
}

// The parent folder "gone" does not exist, so the text file cannot be created: the result is
// kOcrFailed, the path is still switched, and WriteError keeps the errno.
TEST(OcrJobWorker, ATextFileThatCannotBeWrittenIsAFailureNotAResult) {
    Job job(ReadsTheText);
    job.writer.result = kWordNotAvailable;
    job.worker.SetFilePath(job.folder.File("gone/page.doc"));
    job.worker.RecognizeThreadProc();
    EXPECT_EQ(job.sink.Results(), std::vector<int>{kOcrFailed});
    EXPECT_EQ(job.worker.GetState(), kOcrFailedOrStopped);
    EXPECT_EQ(job.worker.GetFilePath(), job.folder.File("gone/page.txt"));
    EXPECT_EQ(job.worker.WriteError(), ENOENT) << "the cause, for the dialog";
}

TEST(OcrJobWorker, TextThatIsNotGbkReachesTheTextFileUnchanged) {
    // the real Word layer refuses bytes that are not UTF-8; the fallback keeps them
    RecordingSink sink;
    CAutoWord word;
    OcrJobWorker worker(sink, word);
    ocrtest::TempFolder folder;
    const std::string odd = "ab\x81";  // a lead byte cut by the end
    worker.SetRecognizerFactory(
        ScriptedFactory([odd](const cv::Mat&, std::string* text, const OcrProgressCallback&) {
            *text = odd;
            return true;
        }));
    worker.SetImage(SomePage());
    worker.SetFilePath(folder.File("page.doc"));
    worker.RecognizeThreadProc();
    EXPECT_EQ(sink.Results(), std::vector<int>{kOcrWritten});
    // CAutoWord refused the bytes, so no .doc exists, and the fallback writes the recogniser's
    // bytes without converting them.
    EXPECT_FALSE(fs::exists(folder.File("page.doc")));
    EXPECT_EQ(ocrtest::ReadFileBytes(folder.File("page.txt")), odd);
}

// The last three characters are replaced by "txt" whatever their case, as "/d/a.DOC" shows; a name
// shorter than three, like "ab", is kept whole and gets ".txt", and an empty name gives ".txt".
TEST(OcrJobWorker, TextFileNameReplacesTheLastThreeCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"/d/扫描 1.doc", "/d/扫描 1.txt"}, {"/d/a.DOC", "/d/a.txt"}, {"ab", "ab.txt"}, {"", ".txt"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(OcrJobWorker::TextFilePath(in), out) << in;
}

TEST(OcrJobWorker, ProgressIsTheTruncatedPercentAndAStopCancelsAtTheNextReport) {
    RecordingSink sink;
    FakeWriter writer;
    OcrJobWorker worker(sink, writer);
    // The state is set to recognizing by hand because the callback reports only while recognition
    // is under way.
    worker.SetState(kOcrRecognizing);
    const std::pair<double, int> cases[] = {{0.0, 0}, {0.05, 5}, {0.5, 50}, {0.999, 99}, {1.0, 100}};
    for (const auto& [fraction, percent] : cases) {
        // A return of 0 lets recognition go on; each progress notice carries 0 in lParam.
        EXPECT_EQ(worker.RecognizeProgressCallback(fraction, "x"), 0);
        EXPECT_EQ(sink.Notices().back().wParam, percent) << fraction;
        EXPECT_EQ(sink.Notices().back().lParam, 0);
    }
    EXPECT_TRUE(worker.RequestStop());
    // After a stop the next report returns 3, which tells the recogniser to cancel.
    EXPECT_EQ(worker.RecognizeProgressCallback(0.6, "x"), 3);
}

TEST(OcrJobWorker, AStopNeverOverwritesAStateBeyondRecognition) {
    struct Case {
        int before;
        bool stops;
        int after;
    };
    // A stop succeeds only from idle or recognizing and moves the state to kOcrFailedOrStopped;
    // from writing, failed or exception it returns false and leaves the state as it was.
    const Case cases[] = {
        {kOcrIdle, true, kOcrFailedOrStopped}, {kOcrRecognizing, true, kOcrFailedOrStopped},
        {kOcrWriting, false, kOcrWriting},     {kOcrFailedOrStopped, false, kOcrFailedOrStopped},
        {kOcrException, false, kOcrException},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        FakeWriter writer;
        OcrJobWorker worker(sink, writer);
        worker.SetState(c.before);
        EXPECT_EQ(worker.RequestStop(), c.stops) << c.before;
        EXPECT_EQ(worker.GetState(), c.after) << c.before;
    }
}

// A stop from another thread while the recogniser is busy: the recogniser reports until it is told to
// cancel; the job ends with result 4 and writes nothing.
TEST(OcrJobWorker, StopDuringRecognitionGivesResultFourAndNoFile) {
    // Flag waits give up after 60 seconds, so a hung worker fails an assertion instead of blocking
    // the run; the script's own 60-second guard likewise ends the loop and returns text, which
    // fails the result check.
    Flag recognizing;
    std::atomic<bool> cancelled{false};
    Job job([&](const cv::Mat&, std::string* text, const OcrProgressCallback& callback) {
        recognizing.Raise();
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < guard) {
            if (callback(0.5, "busy")) {
                cancelled = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        *text = kGbkText;  // never told to stop
        return true;
    });
    std::thread worker([&job] { job.worker.RecognizeThreadProc(); });
    // RequestStop is called only after the recogniser has started, so the stop arrives during
    // recognition.
    const bool started = recognizing.Wait();
    const bool stopped = job.worker.RequestStop();
    worker.join();
    // The assertions come after join so the thread is joined before any fatal assertion returns.
    ASSERT_TRUE(started);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(job.sink.Results(), std::vector<int>{kOcrFailed});
    EXPECT_EQ(job.worker.GetState(), kOcrFailedOrStopped);
    EXPECT_EQ(job.writer.calls, 0);
    EXPECT_TRUE(fs::is_empty(job.folder.Path()));
}

// A stop while the template loads (before recognition starts) is not lost when recognition would begin.
TEST(OcrJobWorker, StopWhileTheTemplateLoadsIsKept) {
    Flag loading, stopAsked;
    bool recognized = false;
    Job job(ReadsTheText);
    job.worker.SetRecognizerFactory([&] {
        return std::make_unique<ScriptedRecognizer>(
            [&](const std::string&) {
                loading.Raise();
                // Wait returns true once raised, so the load reports success; only the stop can
                // keep recognition from starting.
                return stopAsked.Wait();
            },
            [&](const cv::Mat& image, std::string* text, const OcrProgressCallback& callback) {
                recognized = true;
                return ReadsTheText(image, text, callback);
            });
    });
    std::thread worker([&job] { job.worker.RecognizeThreadProc(); });
    const bool started = loading.Wait();
    const bool stopped = job.worker.RequestStop();
    stopAsked.Raise();
    worker.join();
    ASSERT_TRUE(started);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(recognized);
    EXPECT_EQ(job.sink.Results(), std::vector<int>{kOcrFailed});
    EXPECT_EQ(job.worker.GetState(), kOcrFailedOrStopped);
    EXPECT_TRUE(fs::is_empty(job.folder.Path()));
}

// A stop that arrives after the last progress report but before the worker moves on to writing.
TEST(OcrJobWorker, StopAfterTheLastReportStillWritesNothing) {
    // self is set after Job is constructed and before the job runs, and the script dereferences it
    // only when run.
    OcrJobWorker* self = nullptr;
    Job job([&self](const cv::Mat&, std::string* text, const OcrProgressCallback& callback) {
        // 1.0 is the last report, and the stop comes after it, so no callback sees the stop; the
        // worker must check again before handing text to the writer.
        callback(1.0, "");
        self->RequestStop();  // as the dialog's close would, from its own thread
        *text = kGbkText;
        return true;
    });
    self = &job.worker;
    job.worker.RecognizeThreadProc();
    EXPECT_EQ(job.sink.Results(), std::vector<int>{kOcrFailed});
    EXPECT_EQ(job.worker.GetState(), kOcrFailedOrStopped);
    EXPECT_EQ(job.writer.calls, 0);
}

// The worker's own copy: changing the dialog's image while the job runs does not reach the recogniser.
TEST(OcrJobWorker, RecognisesItsOwnCopyOfTheImage) {
    Flag recognizing, replaced;
    cv::Scalar seen;
    Job job([&](const cv::Mat& image, std::string* text, const OcrProgressCallback&) {
        recognizing.Raise();
        replaced.Wait();
        // The mean is taken after the caller overwrote its page, so it equals the original only if
        // the worker recognises its own pixels.
        seen = cv::mean(image);
        *text = kGbkText;
        return true;
    });
    cv::Mat page = SomePage();
    job.worker.SetImage(page);
    const cv::Scalar before = cv::mean(page);
    std::thread worker([&job] { job.worker.RecognizeThreadProc(); });
    const bool started = recognizing.Wait();
    // Copying a cv::Mat shares its pixel data, so this write would reach the recogniser if the
    // worker kept only a header copy.
    page.setTo(cv::Scalar(7, 7, 7));
    replaced.Raise();
    worker.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(seen, before);
}

// The default recogniser and the template beside the programs: a template that does not load is missing
// when nothing stands at its name, and damaged for anything else there; a FIFO is refused at once.
TEST(OcrJobWorker, ATemplateThatDoesNotLoadIsMissingOrDamagedAsItIs) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> plant;  // null: a FIFO
        bool damaged;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}, false},
        {"a link to nothing",
         [](const std::string& path) { ASSERT_EQ(::symlink("gone.tpl", path.c_str()), 0); }, false},
        {"text that is no template",
         [](const std::string& path) { ocrtest::WriteFileBytes(path, "no template"); }, true},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }, true},
        {"a file larger than any template",
         [](const std::string& path) {
             ocrtest::WriteFileBytes(path, "");
             // Sets the file's length to 300 << 20 bytes, 300 MiB, without writing its contents.
             ASSERT_EQ(::truncate(path.c_str(), 300 << 20), 0);
         },
         true},
        {"a FIFO", nullptr, true},
    };
    // ORVANE_EXE_DIR is saved here and restored or unset after the loop so later tests see their
    // own setting.
    const char* old = std::getenv("ORVANE_EXE_DIR");
    const std::string saved = old ? old : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ocrtest::TempFolder exeDir, out;
        setenv("ORVANE_EXE_DIR", exeDir.Path().c_str(), 1);
        // TemplatePath is read after setenv so it points into this case's fresh folder.
        const std::string path = OcrJobWorker::TemplatePath();
        std::unique_ptr<testsupport::PlantedFifo> fifo;
        if (c.plant) {
            c.plant(path);
        } else {
            fifo = std::make_unique<testsupport::PlantedFifo>(path);
            ASSERT_TRUE(fifo->ok());
        }
        RecordingSink sink;
        FakeWriter writer;
        OcrJobWorker worker(sink, writer);
        worker.SetImage(SomePage());
        worker.SetFilePath(out.File("page.doc"));
        std::atomic<bool> done{false};
        std::thread job([&] {
            worker.RecognizeThreadProc();
            done = true;
        });
        const bool inTime = testsupport::WaitUntil([&] { return done.load(); });
        // If the job has not finished and a FIFO is planted, ReleaseUntil unblocks the open so
        // join can return; inTime then fails the test.
        if (!inTime && fifo) fifo->ReleaseUntil([&] { return done.load(); });
        job.join();
        EXPECT_TRUE(inTime) << "the template's open waited";
        // Every case reports kOcrTemplateMissing; only TemplateDamaged tells an absent template
        // from one that is there but does not load.
        EXPECT_EQ(sink.Results(), std::vector<int>{kOcrTemplateMissing});
        EXPECT_EQ(worker.TemplateDamaged(), c.damaged);
        EXPECT_EQ(writer.calls, 0);
    }
    if (old)
        setenv("ORVANE_EXE_DIR", saved.c_str(), 1);
    else
        unsetenv("ORVANE_EXE_DIR");
}
