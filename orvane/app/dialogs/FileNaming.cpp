/*
 * Splits and checks the prefix list, and gives the file-naming dialogs' texts by UI language
 * number: 1 traditional Chinese, 2 English, any other simplified Chinese.
 */
#include "dialogs/FileNaming.h"

bool SplitPrefixList(const std::string& text, std::vector<std::string>& pieces) {
    // "a|b" gives a and b with true. "a||b" appends only a and returns false. "" returns false
    // with nothing appended.
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        const std::string piece =
            text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (piece.empty()) return false;
        pieces.push_back(piece);
        if (bar == std::string::npos) return true;
        start = bar + 1;
    }
}

bool AcceptPrefixList(const std::string& text, std::vector<std::string>& prefixes, FreeNameCheck* why) {
    // Cleared first so that a refused list leaves it empty; the pieces move in only after every
    // one has passed.
    prefixes.clear();
    if (why) *why = FreeNameCheck::Ok;
    std::vector<std::string> pieces;
    if (!SplitPrefixList(text, pieces)) return false;
    for (const std::string& piece : pieces) {
        const FreeNameCheck check = CheckNamePrefix(piece);
        // A forbidden character returns false with why left at Ok.
        if (check == FreeNameCheck::ForbiddenCharacter) return false;
        if (check != FreeNameCheck::Ok) {
            if (why) *why = check;
            return false;
        }
    }
    prefixes = std::move(pieces);
    return true;
}

std::string PrefixListErrorText(int language) {
    if (language == 2) return "Illegal file name prefix";
    if (language == 1) return "檔案名首碼格式不正確！";
    return "文件名前缀格式不正确！";
}

FreeNameMessages FreeNameMessagesFor(int language) {
    // The leading newline puts the forbidden characters on a line of their own under the message.
    const std::string list = "\n/ \\ : * ? < > |";
    // The limit in the message comes from kMaxOutputStemBytes.
    const std::string most = std::to_string(kMaxOutputStemBytes);
    if (language == 1)
        return {
            "檔案名中不能包含下列任何字元:" + list, "檔案名不能為空!",
            "檔案名不能以「.」開頭：這樣的檔案在資料夾中是隱藏的，不容易找到。",
            "檔案名太長：最多 " + most + " 個位元組（一個英文字母佔 1 個位元組，一個漢字佔 3 個位元組）。"};
    if (language == 2)
        return {"File name contains unsupported characters, such as " + list, "File name is empty.",
                "File name cannot start with \".\": such a file is hidden in its folder.",
                "File name is too long: at most " + most +
                    " bytes (a Latin letter takes 1 byte, a Chinese character 3)."};
    return {"文件名中不能包含下列任何字符:" + list, "文件名不能为空！",
            "文件名不能以“.”开头：这样的文件在文件夹中是隐藏的，不容易找到。",
            "文件名太长：最多 " + most + " 个字节（一个英文字母占 1 个字节，一个汉字占 3 个字节）。"};
}

FreeNameDialogTexts FreeNameDialogTextsFor(int language) {
    if (language == 1) return {"檔案名:", "確定", "取消"};
    if (language == 2) return {"File name:", "OK", "Cancel"};
    return {"文件名:", "确定", "取消"};
}
