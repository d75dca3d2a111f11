// The main window's card pieces: the floating card preview of the record grid, the photo and Excel
// exports of the find page, the compare with the wanted-persons list and the "black" page.
#include <QDialog>
#include <QLabel>
#include <QTableWidget>

#include "BlackPageWidget.h"
#include "CardCommands.h"
#include "CardPreviewTracker.h"
#include "TShowIDInfoFrm.h"
#include "TmainForm.h"
#include "WantedCompare.h"
#include "reader/WltDecoder.h"

namespace {

CardDialogs Dialogs(TessivoServices& services, QWidget* owner) {
    CardDialogs dialogs;
    dialogs.run = services.runDialog;
    dialogs.chooseFolder = [&services](QWidget* parent) { return services.dialogs->FolderName(parent); };
    dialogs.confirm = [&services, owner](const QString& question) {
        return services.boxes->AskTwo(owner, question) == 1;
    };
    return dialogs;
}

}  // namespace

void TmainForm::SetUpCards() {
    ShowIDInfoFrm->setInform([this](const QString& text) { services_.boxes->ShowOne(ShowIDInfoFrm, text); });
    ShowIDInfoFrm->setMessage([this](const QString& text) {
        services_.boxes->ShowPlain(ShowIDInfoFrm, QString::fromUtf8(kApplicationTitle), text);
    });
    BlackPage->setConfirm([this](const std::string& question) { return AskTwo(question); });
    SetBlackPageOpened([this] { BlackPage->Open(); });
}

void TmainForm::HookPreview() {
    // The grid shows the pager's page: its rows are the rows the preview reads.
    previewTracker_ = std::make_unique<CardPreviewTracker>(
        dbg_ShowInfo, ShowIDInfoFrm, *decoder_, [this]() -> const SqlTable& { return pager_->Rows(); },
        services_.previewTimer());
}

void TmainForm::OutFileBtnClick() {
    ::OutFileBtnClick(this, db_.Connection(), pager_->Query(), *decoder_, Dialogs(services_, this));
    ShowCurrentPage();
}

void TmainForm::OutData2ExcelBtnClick() {
    ::OutData2ExcelBtnClick(
        this, db_.Connection(), pager_->Query(), [this](const QString& text) { ShowOne(text.toStdString()); },
        Dialogs(services_, this));
    ShowCurrentPage();
}

void TmainForm::SpeedButton1Click() {
    ::SpeedButton1Click(
        this, *compare_, l_IDCardNum->text().toStdString(),
        [this](const QString& text) { ShowStatus(0, text.toStdString()); }, Dialogs(services_, this));
}

void TmainForm::Button1Click() {
    BlackPage->Button1Click();
}

void TmainForm::Button2Click() {
    BlackPage->Button2Click();
}
