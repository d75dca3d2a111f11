/*
 * Supplies the main window's per-language strings and bitmap resource ids as static tables and
 * switch functions. Message texts come as one whole array per language. Control texts and tooltips
 * come as rows keyed by control id, and single sentences come from functions that take the
 * language. The bitmap tables pair each image button's id with normal, pressed and hover resource
 * ids, chosen per language for ten buttons and fixed for five. No state is kept beyond the tables,
 * which are built once on first use.
 */
#include "main/MainWindowTexts.h"

std::optional<MessageTexts> MessageTextsOf(int language) {
    // Starts from a default array, so every index a case leaves unset is an empty string; a given
    // index means the same message in each language.
    MessageTexts t;
    switch (language) {
        case 0:
            t[0] = "没有找到高拍仪设备，请检查高拍仪设备是否连接正确";
            t[1] = "没有找到匹配的设备";
            t[2] = "创建临时文件夹失败";
            t[3] = "高拍仪设备可能被其他程序占用，请检查";
            t[4] = "没有识别出条码，或识别出的条码内容不适合作为文件名！";
            t[5] = "正在把图像合并为多页TIF文件";
            t[6] = "正在把图像合并为多页PDF文件";
            t[9] = "正在进行图像合并";
            t[10] = "文档设备可能被占用，所选分辨率无法启用";
            t[11] = "人像设备可能被占用，所选分辨率无法启用";
            t[12] = "只能使用一个设备录制视频";
            t[15] = "高拍仪设备被拔出或接触不良，请检查！";
            return t;
        case 1:
            t[0] = "沒有找到高拍儀設備,請檢查高拍儀設備是否連接正確";
            t[1] = "沒有找到相匹配的設備";
            t[2] = "創建暫存檔案夾失敗";
            t[3] = "高拍儀設備已被其他程式佔用";
            // the traditional table carries the simplified text here
            t[4] = "没有识别出条码，或识别出的条码内容不适合作为文件名！";
            t[5] = "正在把圖像合併為多頁TIF檔";
            t[6] = "正在把圖像合併為多頁PDF檔";
            t[9] = "正在進行圖像合併";
            t[10] = "文檔設備可能被佔用，所選解析度無法啟用";
            t[11] = "人像設備可能被佔用，所選解析度無法啟用";
            t[12] = "祗能使用一個設備進行錄影！";
            t[15] = "高拍儀設備被拔出或接觸不良，請檢查！";
            return t;
        case 2:
            t[0] = "Please check whether the device is properly connected";
            t[1] = "No matching devices";
            t[2] = "Create a temporary folder fails";
            t[3] = "The device may be used by other programs, please check!";
            t[4] = "Contents of the bar code is empty, or is not suitable as file name!";
            t[5] = "Making Multi-page .TIF";
            t[6] = "Making Multi-page .PDF";
            t[9] = "Combining 2 images to 1";
            t[10] = "DOC-device may be occupied, selected resolution can not be enabled";
            t[11] = "POR-device may be occupied, selected resolution can not be enabled";
            t[12] = "When recording video, only one device can be use !";
            t[15] = "USB connection is not reliable, please check!";
            return t;
        // An unknown language yields nullopt rather than a fallback, unlike the sentence functions
        // below, which fall back to simplified Chinese.
        default:
            return std::nullopt;
    }
}

const std::vector<ControlText>& MainControlTexts() {
    // Each row is an id followed by its text in simplified Chinese, traditional Chinese and
    // English, built once on the first call.
    static const std::vector<ControlText> texts = {
        {1051, "视频控制", "視訊流控制", "Image control"},
        {1106, "曝光度", "曝光度", "EV"},
        {1056, "自动", "自動", "Auto"},
        {1052, "命名方式", "命名方式", "File Name Rule"},
        {1058, "固定前缀", "固定首碼", "Prefix"},
        {1057, "时间命名", "時間戳記", "Datetime"},
        {1089, "自由命名", "個人化", "Custom"},
        {1108, "前缀：", "首碼：", "Prefix:"},
        {1053, "图像切边", "圖像切邊", "Image Trimming"},
        {1045, "不切边", "不切邊", "None"},
        {1046, "校正去边", "自動切邊", "Auto"},
        {1047, "自定义", "自訂切邊", "Manual"},
        {1012, "图像类型", "圖像類型", "Image type"},
        {1013, "彩色", "彩色", "Color"},
        {1014, "灰度", "灰度", "Gray"},
        {1015, "黑白", "黑白", "Mono"},
        {1077, "反色", "反色", "Anti"},
        {1035, "合并图像", "合併圖像", "2 in 1"},
        {1037, "保存为多页TIF文件", "保存為多頁TIF檔", "multipage TIF"},
        {1048, "条码识别", "條碼識別", "Barcode"},
        {1036, "保存为多页PDF文件", "保存為多頁PDF檔", "multipage PDF"},
    };
    return texts;
}

const std::vector<ControlText>& MainTooltips() {
    // Only the five small image buttons get tooltips; each row has the same form as a control-text
    // row, an id and three texts.
    static const std::vector<ControlText> tips = {
        {1011, "左转90°", "Rotate 90° left", "Rotate 90° CW"},
        {1008, "上下翻转", "Upside down", "Rotate 180°"},
        {1010, "右转90°", "Rotate 90° right", "Rotate 90°CCW"},
        {1032, "切换镜头", "Change device", "Camera Swtich"},
        {1081, "自动对焦控制", "Auto-focus control", "Auto-focus"},
    };
    return tips;
}

std::string NoCropBoxText(int language) {
    // Language 1 gives traditional Chinese, 2 English, and any other number, 0 or not, simplified
    // Chinese; the next two functions choose the same way.
    switch (language) {
        case 1:
            return "自訂切邊尚未畫出裁切框：請先在預覽畫面上按住滑鼠右鍵拖出裁切框，再拍攝。";
        case 2:
            return "Manual trimming has no crop box yet: drag one on the preview with the right mouse button "
                   "held down, then capture.";
        default:
            return "自定义切边还没有画出裁剪框：请先在预览画面上按住鼠标右键拖出裁剪框，再拍摄。";
    }
}

std::string CollectingThumbnailText(int language) {
    switch (language) {
        case 1:
            return "這是正在收集的多頁檔案，尚未寫入磁碟：請在多頁檔案視窗中刪除頁面，或按「取消」放棄整個檔"
                   "案。";
        case 2:
            return "This is the multi-page file still being collected, not yet written: delete its pages in "
                   "the multi-page window, or Cancel there to drop the whole file.";
        default:
            return "这是正在收集的多页文件，尚未写入磁盘：请在多页文件窗口中删除页面，或点“取消”放弃整个文件"
                   "。";
    }
}

std::string NoFolderOpenerText(int language, const std::string& folder) {
    switch (language) {
        case 1:
            // The folder follows a line break, so a long path starts on its own line.
            return "沒有找到可以開啟資料夾的程式（檔案管理員），無法瀏覽圖像。圖像儲存在：\n" + folder;
        case 2:
            return "No program to open folders (a file manager) was found, so the pictures cannot be "
                   "browsed. They are saved in:\n" +
                   folder;
        default:
            return "没有找到可以打开文件夹的程序（文件管理器），无法浏览图像。图像保存在：\n" + folder;
    }
}

std::string NoticeLineOf(int language) {
    // Only 2 gets English; every other value, 0 included, gets the traditional Chinese line.
    return language == 2 ? "Place the page under the camera and press Space to capture."
                         : "請將文件放在鏡頭下，按空白鍵拍攝。";
}

// Fixed in simplified Chinese whatever the language, unlike the other sentences.
std::string ResourceNoticeText() {
    return "请将文档放在镜头下，按空格键拍摄。";
}

const std::vector<LanguageBitmaps>& LanguageButtonBitmaps() {
    // Ten rows, each an id and three normal-pressed-hover triples in the order of languages 0, 1
    // and 2.
    static const std::vector<LanguageBitmaps> table = {
        {1041, {{{151, 179, 166}, {280, 278, 282}, {281, 279, 283}}}},
        {1003, {{{152, 180, 167}, {256, 254, 258}, {257, 255, 259}}}},
        {1005, {{{153, 181, 168}, {250, 248, 252}, {251, 249, 253}}}},
        {1033, {{{158, 186, 173}, {226, 224, 228}, {227, 225, 229}}}},
        {1034, {{{160, 188, 175}, {262, 260, 264}, {263, 261, 265}}}},
        {1023, {{{161, 189, 176}, {268, 266, 270}, {269, 267, 271}}}},
        {1024, {{{162, 190, 177}, {274, 272, 276}, {275, 273, 277}}}},
        {1018, {{{164, 191, 178}, {232, 230, 234}, {233, 231, 235}}}},
        {1083, {{{207, 206, 208}, {238, 236, 240}, {239, 237, 241}}}},
        {1085, {{{220, 221, 222}, {244, 242, 246}, {245, 243, 247}}}},
    };
    return table;
}

const std::vector<FixedBitmaps>& FixedButtonBitmaps() {
    // One normal-pressed-hover triple per button, shared by every language.
    static const std::vector<FixedBitmaps> table = {
        {1011, {154, 182, 169}}, {1008, {155, 183, 170}}, {1010, {156, 184, 171}},
        {1032, {157, 185, 172}}, {1081, {202, 201, 203}},
    };
    return table;
}
