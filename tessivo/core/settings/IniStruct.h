#pragma once
// Tessivo's settings object over Quillet.ini in the executable's folder (GBK text, standard ini syntax).
//
// Keys of the file, with the value a reader gets when the key is missing (or, for numbers, not a number):
//   [Sys]   SaveReadInfo, RemainMsg, CycRead   booleans "1"/"0", read as any non-zero integer; missing: true
//           e_CycTime       keep time in seconds (text); missing: "0"
//           Left, Top       print position in millimetres; written on the first start only ("50")
//           PortNum         last port the reader scan found; missing: 1
//           Title           print caption prefix; missing: empty
//           PrintTitleFlag  "0" prints an empty caption; missing: empty
//           Postion         caption band "UP" above the card; anything else, and missing, below it
//   [print] Face            card face 0-3; missing or not a number: kDefaultFace
//           proportion      print scale percent; missing: 100
//           AotoJPG         1 saves a JPEG of each new card face; missing: 0
//           Direction       read by the print dialog and not used
//   [Sys]   DbPass          the records database's password; missing: "583926". Anyone who can read
//                           Quillet.ini can read it: a changed password wants the file kept private.
// The [HotKey] section belongs to the hot-key settings.
//
// Every access goes through ReadIniValue/WriteIniValue: each opens the file, creates it empty when it is
// missing, trims values and swallows errors. The file may hold the database password: it is created
// readable by its owner only (0600), one the user owns that others can read is tightened when the
// program opens it, and every write leaves it 0600 whatever the file it replaces was. The object itself is a
// plain value; it may be used from any one thread at a time (the reader thread makes its own when it writes
// the found port).
#include <cstdint>
#include <optional>
#include <string>

class IniStruct {
public:
    // Section and key names of Quillet.ini.
    static constexpr const char* kFileName = "Quillet.ini";
    static constexpr const char* kSys = "Sys";
    static constexpr const char* kPrint = "print";
    static constexpr const char* kSaveReadInfo = "SaveReadInfo";
    static constexpr const char* kRemainMsg = "RemainMsg";
    static constexpr const char* kCycRead = "CycRead";
    static constexpr const char* kCycTime = "e_CycTime";
    static constexpr const char* kLeft = "Left";
    static constexpr const char* kTop = "Top";
    static constexpr const char* kPortNum = "PortNum";
    static constexpr const char* kTitle = "Title";
    static constexpr const char* kPrintTitleFlag = "PrintTitleFlag";
    static constexpr const char* kPostion = "Postion";
    static constexpr const char* kFace = "Face";
    static constexpr const char* kProportion = "proportion";
    static constexpr const char* kAotoJPG = "AotoJPG";
    static constexpr const char* kDirection = "Direction";
    static constexpr const char* kDbPass = "DbPass";
    // The card face printed, previewed and saved, and shown by the print settings dialog, while [print]
    // Face is missing: both sides, front above back.
    static constexpr int kDefaultFace = 0;
    // The [Sys] Postion value that puts the caption band above the card.
    static constexpr const char* kPostionUp = "UP";

    // The path is the executable's folder + "/Quillet.ini" (platform::ExecutableDir, so the working
    // folder never matters). Reads nothing yet: the fields hold the missing-key values.
    IniStruct();

    // Opens Quillet.ini (the path is taken again from the executable's folder). When the file does not
    // exist, or is empty (a start that could not write its settings leaves it so: every read creates the
    // file empty), it gets the first-start values: [Sys] SaveReadInfo, RemainMsg, CycRead from the
    // arguments, e_CycTime = keepTime, Left = "50", Top = "50", written in one replace of the file, all or
    // none. A file with settings is left as it is. Returns true when the first-start values were written;
    // when they could not be, StartValuesError() tells why.
    bool Open(bool saveReadInfo, bool remainMsg, const std::string& keepTime, bool cycRead);
    // The errno of the failed write of the first-start values at the last Open (ENOSPC for a full disk,
    // EFBIG, EACCES, EROFS, ...); 0 when they were written or not needed.
    int StartValuesError() const { return startValuesError_; }
    // Reads CycRead, RemainMsg, SaveReadInfo (each true when missing) and e_CycTime ("0" when missing).
    void ReadSys();
    // Writes the four reading keys (booleans as "1"/"0") in one replace of the file and keeps the fields in
    // step. False, with errno telling why and the file and the fields as they were, when it could not.
    bool WriteSys(bool saveReadInfo, bool remainMsg, const std::string& keepTime, bool cycRead);
    // Writes [Sys] PortNum. False when the file could not be written.
    bool WritePortNum(int32_t port);
    // [Sys] PortNum, 1 when missing or not a number; also kept in the field.
    int32_t ReadPortNum();

    // The print settings and the print position (see the key list above for the defaults).
    // Left and Top have no default of their own: nullopt when missing or not a number.
    std::optional<int> ReadLeft() const;
    std::optional<int> ReadTop() const;
    std::string ReadTitle() const;
    std::string ReadPrintTitleFlag() const;
    // Where the caption band goes, as the print settings dialog shows it and printing puts it: above the
    // card (false) only when [Sys] Postion is "UP".
    bool ReadCaptionBelow() const;
    // [print] Face; kDefaultFace when missing or not a number.
    int ReadFace() const;
    // The raw [print] proportion text, and the scale it gives (100 when empty or not a number).
    std::string ReadProportionText() const;
    int ReadProportion() const;
    int ReadAotoJPG() const;
    // The database password as UTF-8 (the file holds GBK); RecordsDatabase::kDefaultPassword when missing or
    // empty.
    std::string ReadDbPass() const;

    const std::string& Path() const { return path_; }
    bool CycRead() const { return cycRead_; }
    bool RemainMsg() const { return remainMsg_; }
    bool SaveReadInfo() const { return saveReadInfo_; }
    const std::string& CycTime() const { return cycTime_; }
    // e_CycTime as a whole number of seconds, 0 when it is not a number.
    int CycTimeSeconds() const;
    int32_t PortNum() const { return portNum_; }

    // Quillet.ini in the executable's folder.
    static std::string DefaultPath();
    // A settings text read as an integer: optional sign, decimal digits, or hexadecimal after "$" or
    // "0x"; fallback (nullopt) when empty, not a number or out of the 32-bit range.
    static int ToInt(const std::string& text, int fallback);
    static std::optional<int> ParseInt(const std::string& text);

private:
    std::string Read(const char* section, const char* key) const;
    bool Write(const char* section, const char* key, const std::string& value) const;
    bool ReadBool(const char* key) const;

    std::string path_;
    bool cycRead_ = true;
    bool remainMsg_ = true;
    bool saveReadInfo_ = true;
    std::string cycTime_ = "0";
    int32_t portNum_ = 1;
    int startValuesError_ = 0;
};
