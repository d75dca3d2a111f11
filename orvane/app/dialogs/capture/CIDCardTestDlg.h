#pragma once
// The ID-card test dialog: reads one identity card through an outside card-reading library and shows
// the card's text and photo. Nothing in the program opens it.
//
// The library is "IDCard/libTessivo.so" in the executable's folder, loaded when Read (1144) is pressed
// and released right after. Its GetPersonMsgW(record, photo path) returns 0 when a card was read: it has
// then filled the person record (UTF-16 fields at fixed byte offsets, see PersonRecord) and written the
// photo as a bitmap at the path ("./zp.bmp", the current directory). GUI thread only.
#include <QDialog>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "dialogs/capture/CaptureDialogServices.h"

class QLabel;
class QPlainTextEdit;

// The person record the library fills: terminated UTF-16 fields at these byte offsets and sizes.
struct PersonRecord {
    static constexpr size_t kSize = 260;
    struct Field {
        size_t offset, size;
    };
    static constexpr Field kName{0, 32}, kSex{32, 4}, kNation{36, 20}, kBirth{56, 20}, kAddress{76, 72},
        kIdNumber{148, 40}, kAuthority{188, 32}, kValidFrom{220, 20}, kValidTo{240, 20};
    std::array<uint8_t, kSize> bytes{};

    // The field's text up to its terminator or its end.
    QString Text(Field field) const;
};

// Calls the library's GetPersonMsgW; empty when the library or the function is missing. The library
// stays loaded while the function object lives.
using PersonReader = std::function<int(PersonRecord& record, const std::u16string& photoPath)>;

class CIDCardTestDlg : public QDialog {
    Q_OBJECT
public:
    enum { kText = 1160, kPicture = 1168, kRead = 1144 };

    // loadReader: loads the library (default: the file beside the executable).
    CIDCardTestDlg(QWidget* parent, CaptureDialogServices services = {},
                   std::function<PersonReader()> loadReader = {});

    void OnRead();
    QString Text() const;
    // The photo shown (null when none).
    QPixmap Picture() const;

    // The library "IDCard/libTessivo.so" beside the executable.
    static PersonReader LoadLibraryReader();

private:
    QPlainTextEdit* text_ = nullptr;
    QLabel* picture_ = nullptr;
    std::function<PersonReader()> loadReader_;
    DesktopServices services_;
};
