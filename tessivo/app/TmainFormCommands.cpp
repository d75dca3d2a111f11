// The main window's commands that reach outside: card printing through Pennalo, and the export, import
// and update programs started beside the executable.
#include <unistd.h>

#include <QDate>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>

#include "MessageBus.h"
#include "Paths.h"
#include "TextCodec.h"
#include "TmainForm.h"
#include "XmlFileName.h"
#include "files/FileHelpers.h"
#include "records/DateText.h"
#include "road/CardPrintCause.h"
#include "settings/InOutJob.h"
#include "settings/IniHelpers.h"

namespace {

// Every helper program, the temporary bitmaps and Kestrin.txt are looked up in the executable's
// directory, so the process's working directory never affects which file is used.
std::string InExeDir(const std::string& name) {
    return platform::JoinPath(platform::ExecutableDir(), name);
}

// The value is clamped before the cast, so an offset that does not fit is pinned rather than
// wrapped: 40000 becomes 32767 and -40000 becomes -32768.
short ToShort(int v) {
    return static_cast<short>(std::clamp(v, -32768, 32767));
}

}  // namespace

// Nothing happens while no name is shown. Otherwise the photo goes to temp.bmp, the face service
// composes the card face into that same file, and the card is printed from it. The temporary
// bitmaps are removed only after a successful print; a failed print shows the print system's
// failure text instead.
void TmainForm::PrintBtnClick() {
    if (road_->ShownName().empty()) return;
    const std::string bmp = InExeDir("temp.bmp");
    // The same path is handed to SaveCardFaceData2Bmp and PrintCard3 below, so the photo must be
    // on disk before either call.
    WriteTextFile(bmp, road_->ShownPhoto(), false, platform::FileAccess::OwnerOnly);
    const int face = settings_.ReadFace();
    const int scale = settings_.ReadProportion();
    // If composing the face fails, the method returns silently: nothing is printed and temp.bmp is
    // left in place.
    if (!services_.faces->SaveCardFaceData2Bmp(road_->ShownCard().text, bmp, static_cast<unsigned>(face)))
        return;
    // An empty caption still prints its band; "0" asks for exactly that.
    const std::string caption = settings_.ReadPrintTitleFlag() == "0"
                                    ? std::string()
                                    : settings_.ReadTitle() + DateTimeText(std::time(nullptr));
    // The caption position is passed to PrintCard3 as 1 or 0 rather than as a bool.
    const int below = settings_.ReadCaptionBelow() ? 1 : 0;
    if (services_.faces->PrintCard3("", bmp, ToShort(printX_), ToShort(printY_), caption, scale, below)) {
        // Both names are matched regardless of case in the executable's directory.
        RemoveFilesNoCase(platform::ExecutableDir(), "temp.bmp");
        RemoveFilesNoCase(platform::ExecutableDir(), "tt.bmp");
    } else {
        ShowOne(CardPrintFailureText(*services_.printSystem));
    }
}

// Returns true only when a window with exactly this title exists and has been raised. Callers
// treat true as "already running" and then start nothing.
bool TmainForm::BringWindowToFront(const char* title) {
    const auto window = platform::winmsg::FindWindow(title);
    if (!window) return false;
    platform::winmsg::BringToFront(*window);
    return true;
}

// The program is started from the executable's directory with that directory as its working
// directory. The launcher's result is returned unchanged.
bool TmainForm::StartBesideMe(const char* program) {
    return services_.launcher->Start(InExeDir(program), platform::ExecutableDir());
}

// The error_code overload makes an unreadable or missing path count as "not installed" instead of
// throwing. In that case the box names the kind, the directory and the program.
bool TmainForm::HelperInstalled(const char* program, const char* kind) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(InExeDir(program), ec)) return true;
    services_.boxes->ShowOne(
        this, QString::fromUtf8(kProgramNotInstalled)
                  .arg(QString::fromUtf8(kind), QString::fromStdString(platform::ExecutableDir()),
                       QString::fromUtf8(program)));
    return false;
}

bool TmainForm::StartHelper(const char* program) {
    // Because && short-circuits, a file that exists but is not executable fails here without the
    // launcher ever being asked.
    return ::access(InExeDir(program).c_str(), X_OK) == 0 && StartBesideMe(program);
}

void TmainForm::SayNotStarted(const char* program, const char* kind) {
    services_.boxes->ShowOne(this,
                             QString::fromUtf8(kProgramNotStarted)
                                 .arg(QString::fromUtf8(kind), QString::fromStdString(InExeDir(program))));
}

// The caller passes errno directly as the argument, so it is read right after the failed write,
// before the message box can change it.
void TmainForm::SayJobNotWritten(const char* text, int error) {
    services_.boxes->ShowOne(this, QString::fromUtf8(text).arg(QString::fromStdString(ErrnoText(error)),
                                                               QString::fromStdString(InOutFilePath())));
}

// The steps run in a fixed order: rows must exist, the helper must be installed, a file name must
// be chosen, and an already open export window is raised instead of a second job being written.
// Only after all that is the job file written and the helper started.
void TmainForm::ppmoutdataClick() {
    if (pager_->RowCount() == 0) {
        ShowOne(kNothingToExport);
        return;
    }
    if (!HelperInstalled("dranmoor", kExportProgram)) return;
    // The proposed name is today's date in yyyy-MM-dd form followed by a fixed suffix.
    const QString proposed =
        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("读卡记录");
    const QString chosen =
        services_.dialogs->SaveFileName(this, QStringLiteral("XML file (*.xml)"), proposed);
    if (chosen.isEmpty()) return;
    const std::string xmlName = WithXmlExtension(chosen.toStdString());
    // If the export window is already open it is only raised, so a running export is never handed
    // a second job file.
    if (BringWindowToFront(kExportWindow)) return;
    // The job carries the pager's query together with the database path and password.
    InOutJob job{pager_->Query(), xmlName, dbPath_, dbPassword_};
    if (!WriteExportJob(InOutFilePath(), job)) {
        // Dranmoor would export an older job: start nothing.
        SayJobNotWritten(kJobNotWritten, errno);
        return;
    }
    if (!StartHelper("dranmoor")) {
        // Nobody took the job: a Dranmoor started by hand, even while the box below is open, must not find
        // it fresh.
        InOutJob unused;
        // Taking the job consumes the job file; what it read into unused is discarded.
        TakeExportJob(InOutFilePath(), unused);
        SayNotStarted("dranmoor", kExportProgram);
    }
}

void TmainForm::ppmindataClick() {
    // Unlike export, import does not need any rows on the grid; otherwise it follows the same
    // order of checks.
    if (!HelperInstalled("felwick", kImportProgram)) return;
    const QString chosen = services_.dialogs->OpenFileName(this, QStringLiteral("*.xml (*.xml)"));
    if (chosen.isEmpty()) return;
    if (BringWindowToFront(kImportWindow)) return;
    // An import job has no query; the chosen file is the source, and the window title is written
    // alongside the job.
    InOutJob job{{}, chosen.toStdString(), dbPath_, dbPassword_};
    if (!WriteImportJob(InOutFilePath(), job, windowTitle().toStdString())) {
        SayJobNotWritten(kImportJobNotWritten, errno);
        return;
    }
    if (!StartHelper("felwick")) SayNotStarted("felwick", kImportProgram);
}

// The window title is built from the name stored in Kestrin.txt, where section and key are both
// the GBK form of the same text. An empty value falls back to the fixed title. If that window
// exists it is raised; otherwise kestrin is started, and a failed start shows nothing.
void TmainForm::SB_updateClick() {
    // Kestrin.txt is GBK text like the other settings files.
    const std::string gbkName = platform::Utf8ToGbk("软件名称");
    const std::string name =
        platform::GbkToUtf8Lossy(ReadIniValue(gbkName, gbkName, InExeDir("Kestrin.txt")));
    const std::string title = name.empty() ? "deviriz－自动升级程序" : name + "－自动升级" + "程序";
    if (BringWindowToFront(title.c_str())) return;
    StartBesideMe("kestrin");
}
