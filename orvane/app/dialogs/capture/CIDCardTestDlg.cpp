/*
 * Reads a card through a card-reading function and shows what it read. Pressing Read asks the
 * loader for a reader. That reader calls the library once, filling a fixed-size byte record and
 * writing a photo file. The dialog is then filled with one line per field, decoded from the
 * record, and with the photo. The loader can be replaced through the constructor, so the dialog
 * can run without the library.
 */
#include "dialogs/capture/CIDCardTestDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "DynamicLibrary.h"
#include "Paths.h"

namespace {

using GetPersonMsgWFn = int (*)(uint8_t* record, const char16_t* photoPath);

// The path is relative, so the photo is written and read back in the process's current directory,
// not beside the executable.
constexpr char16_t kPhotoPath[] = u"./zp.bmp";

}  // namespace

QString PersonRecord::Text(Field field) const {
    // Each field holds little-endian UTF-16 code units. Decoding stops at a zero unit or at the
    // last whole unit that fits in both the field and the record. The 4-byte sex field at offset
    // 32, for example, gives at most two units, from bytes 32 to 33 and 34 to 35.
    QString text;
    for (size_t i = field.offset; i + 1 < field.offset + field.size && i + 1 < kSize; i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) break;
        text.append(QChar(unit));
    }
    return text;
}

PersonReader CIDCardTestDlg::LoadLibraryReader() {
    // The library lives in a shared pointer so that the returned function object can hold it. The
    // library stays loaded until the last copy of the reader is destroyed.
    auto library = std::make_shared<platform::DynamicLibrary>();
    // If the library cannot be loaded or the function is not found, the reader is empty, and
    // OnRead does nothing.
    if (!library->LoadPath(platform::ExecutableDir() + "/IDCard/libTessivo.so")) return {};
    const auto fn = library->Function<GetPersonMsgWFn>("GetPersonMsgW");
    if (!fn) return {};
    return [library, fn](PersonRecord& record, const std::u16string& photoPath) {
        return fn(record.bytes.data(), photoPath.c_str());
    };
}

CIDCardTestDlg::CIDCardTestDlg(QWidget* parent, CaptureDialogServices services,
                               std::function<PersonReader()> loadReader)
    : QDialog(parent), loadReader_(std::move(loadReader)), services_(std::move(services), this) {
    // With no loader given, the reader comes from the library beside the executable.
    if (!loadReader_) loadReader_ = &CIDCardTestDlg::LoadLibraryReader;
    setWindowTitle(QStringLiteral("二代证读卡测试"));
    auto* layout = new QVBoxLayout(this);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    picture_ = new QLabel(this);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setMinimumSize(102, 126);
    layout->addWidget(text_);
    layout->addWidget(picture_);
    auto* buttons = new QDialogButtonBox(this);
    auto* read = buttons->addButton(QStringLiteral("读卡"), QDialogButtonBox::ActionRole);
    buttons->addButton(QStringLiteral("退出"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(read, &QPushButton::clicked, this, [this] { OnRead(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString CIDCardTestDlg::Text() const {
    return text_->toPlainText();
}

QPixmap CIDCardTestDlg::Picture() const {
    return picture_->pixmap();
}

void CIDCardTestDlg::OnRead() {
    // A fresh reader is loaded for each press. An empty reader ends the press silently, with no
    // message and with the old text and picture left in place.
    PersonReader reader = loadReader_();
    if (!reader) return;
    PersonRecord record;
    const int result = reader(record, kPhotoPath);
    reader = nullptr;  // the library goes right after the call
    // Any result other than 0 means no card was read; the message is shown and the old text and
    // photo are cleared so nothing stale stays.
    if (result != 0) {
        services_.Boxes().ShowMessage("读取身份证信息失败", "提示", imaging::MessageIcon::Information);
        text_->clear();
        picture_->clear();
        return;
    }
    using R = PersonRecord;
    const QString text =
        QStringLiteral("姓名:%1     性别:%2     民族:%3\n")
            .arg(record.Text(R::kName), record.Text(R::kSex), record.Text(R::kNation)) +
        QStringLiteral("生日:%1\n").arg(record.Text(R::kBirth)) +
        QStringLiteral("号码:%1\n").arg(record.Text(R::kIdNumber)) +
        QStringLiteral("地址:%1\n").arg(record.Text(R::kAddress)) +
        QStringLiteral("签发机关:%1\n").arg(record.Text(R::kAuthority)) +
        QStringLiteral("有效期:%1至%2\n").arg(record.Text(R::kValidFrom), record.Text(R::kValidTo));
    text_->setPlainText(text);
    // The photo is read back from the file the library wrote. A missing or unreadable file leaves
    // the picture empty while the text is still shown.
    const QPixmap photo(QString::fromStdU16String(kPhotoPath));
    if (photo.isNull())
        picture_->clear();
    else
        picture_->setPixmap(photo);
}
