#include "AppTestSupport.h"

#include <unistd.h>

#include <QDialog>

#include <QApplication>
#include <QLabel>
#include <QTextDocument>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../../../platform/winmsg/tests/PrivateBusFolder.h"
#include "Paths.h"
#include "TessivoMessages.h"
#include "TextCodec.h"
#include "TmainForm.h"
#include "reader/TTessivo.h"
#include "files/FileHelpers.h"
#include "files/ReadTextFile.h"
#include "records/RecordsDatabase.h"
#include "records/SqlDatabase.h"

namespace app_test {

namespace {

// One QApplication and one private bus for the whole test program.
class AppEnvironment : public ::testing::Environment {
public:
    // The bus comes before the application and goes after it. argc and argv are static because
    // QApplication keeps referring to them while it lives.
    void SetUp() override {
        bus_ = std::make_unique<winmsg_test::PrivateBusFolder>();
        static int argc = 1;
        static char arg0[] = "tessivo_app_tests";
        static char* argv[] = {arg0, nullptr};
        app_ = new QApplication(argc, argv);
        // Without this, closing a test's last window would make the shared application quit.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    // Deletes in the reverse order of SetUp.
    void TearDown() override {
        delete app_;
        bus_.reset();
    }

private:
    std::unique_ptr<winmsg_test::PrivateBusFolder> bus_;
    QApplication* app_ = nullptr;
};

// Registered during static initialisation, before main runs the tests; gtest owns and deletes the
// environment.
[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

// An AutoText label whose text is "a<b>c" counts as rich, so it fails this check.
bool ShowsTextAsItIs(const QLabel& label) {
    return label.textFormat() == Qt::PlainText ||
           (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text()));
}

void ExeFolder::Write(const std::string& name, const std::string& bytes) const {
    WriteTextFile(File(name), bytes, false);
}

std::string ExeFolder::Read(const std::string& name) const {
    return ReadTextFile(File(name));
}

void ExeFolder::Install(const std::string& program) const {
    Write(program, "#!/bin/sh\n");
    std::filesystem::permissions(File(program), std::filesystem::perms(0755));
}

bool FakeFaces::SaveCardFaceData2Bmp(const CardTextRecord&, const std::string& bmpPath, unsigned face) {
    // The face is recorded before composeOk is checked, so failed compositions are counted too.
    composed.push_back(face);
    if (!composeOk) return false;
    // Face 1 then face 2 turn "photo" into "photo+face1+face2", which shows the order of the
    // compositions.
    return WriteTextFile(bmpPath, ReadTextFile(bmpPath) + "+face" + std::to_string(face), false);
}

bool FakeFaces::PrintCard3(const std::string& printer, const std::string& bmpPath, short x, short y,
                           const std::string& caption, int scalePercent, int captionBelow) {
    // The photo's bytes are read at print time, so the record holds the composed content.
    printed.push_back({printer, bmpPath, caption, ReadTextFile(bmpPath), x, y, scalePercent, captionBelow});
    return printOk;
}

namespace {

class FakeOneKeyDesktop final : public OneKeyDesktop {
public:
    FakeOneKeyDesktop(std::shared_ptr<FakeOneKey> fake, const std::string& quillet, const std::string& items)
        : fake_(std::move(fake)), engine_(fake_->registrar, fake_->typist, fake_->ticker, quillet, items) {
        fake_->engine = &engine_;
    }
    // Clears the pointer so FakeOneKey::engine never outlives the engine.
    ~FakeOneKeyDesktop() override { fake_->engine = nullptr; }
    OneKeyInput& Engine() override { return engine_; }

private:
    std::shared_ptr<FakeOneKey> fake_;
    OneKeyInput engine_;
};

}  // namespace

TessivoServices FakeServices::Services() const {
    TessivoServices s;
    // Each desktop holds its own share of the fake, which keeps it alive.
    s.oneKey = [fake = oneKey](const std::string& quillet,
                               const std::string& items) -> std::unique_ptr<OneKeyDesktop> {
        return std::make_unique<FakeOneKeyDesktop>(fake, quillet, items);
    };
    s.previewTimer = [c = clock]() -> std::unique_ptr<CardTimer> {
        return std::make_unique<cardtest::FakeTimer>(*c);
    };
    // The function object is captured by pointer, so a test can set it after calling Services().
    s.runDialog = [run = runDialog](QDialog& dialog) {
        return *run ? (*run)(dialog) : int(QDialog::Rejected);
    };
    s.boxes = boxes;
    s.dialogs = dialogs;
    s.launcher = launcher;
    s.faces = faces;
    s.printer = printer;
    s.printSystem = printSystem;
    return s;
}

CardDataRecord MakeCard(const std::string& name, const std::string& id, const std::string& validTo) {
    // Starts zeroed; only the listed fields are set. Dates and the id are ASCII and stored as
    // given.
    CardDataRecord r{};
    SetCardFieldText(r.text.name, platform::Utf8ToGbk(name));
    SetCardFieldText(r.text.sex, platform::Utf8ToGbk("男"));
    SetCardFieldText(r.text.nation, platform::Utf8ToGbk("汉"));
    SetCardFieldText(r.text.birth, "19800101");
    SetCardFieldText(r.text.address, platform::Utf8ToGbk("北京市东城区示例路1号"));
    SetCardFieldText(r.text.idNumber, id);
    SetCardFieldText(r.text.authority, platform::Utf8ToGbk("北京市公安局东城分局"));
    SetCardFieldText(r.text.validFrom, "20100101");
    SetCardFieldText(r.text.validTo, platform::Utf8ToGbk(validTo));
    return r;
}

void ShowReadCard(TmainForm& form, const std::string& name, const std::string& id) {
    TTessivo reader(1);
    reader.Port = 1001;
    reader.Card = MakeCard(name, id);
    form.Road().OnReaderResult(kCardRead, reader);
}

void ReadAndCompleteCard(TmainForm& form, const std::string& name, const std::string& id) {
    TTessivo reader(1);
    reader.Port = 1001;
    reader.Card = MakeCard(name, id);
    form.Road().OnReaderResult(kCardRead, reader);
    form.Road().OnCardComplete(reader);
}

// Opens read-only; -1 marks a failed open or an empty result, which tells it apart from zero rows.
long long StoredRows(const std::string& dbPath) {
    SqlDatabase db;
    if (!db.Open(dbPath, RecordsDatabase::kDefaultPassword, SqlDatabase::Mode::ReadOnly)) return -1;
    const auto n = db.QueryValue("SELECT count(*) FROM ReadHistory");
    return n ? n->AsInt() : -1;
}

}  // namespace app_test
