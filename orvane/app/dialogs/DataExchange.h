#pragma once
// The settings pages keep their values in members and exchange them with their controls in one pass, in
// a fixed order: loading writes every member into its control; saving reads the controls back. A saved
// text that is no integer, or an integer outside its range, shows the standard message in the page's
// language (warning icon, empty caption), puts the focus on the control and ends the pass there, so the
// members after it keep their values. Also: control texts in three languages. GUI thread only.
#include <QString>
#include <string>
#include <vector>

#include "save/MessageNotifier.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSlider;
class QWidget;

class DataExchange {
public:
    DataExchange(bool save, imaging::MessageNotifier& boxes, int language)
        : save_(save), boxes_(boxes), language_(language) {}

    bool Saving() const { return save_; }
    // A saved value was refused; the control that holds it (null before a refusal).
    bool Failed() const { return failed_; }
    QLineEdit* FailedControl() const { return failedControl_; }

    void Int(QLineEdit* edit, int& value);
    // An integer that, when saved, must lie in min..max (the refused value stays in value).
    void IntInRange(QLineEdit* edit, int& value, int min, int max);
    void Text(QLineEdit* edit, std::string& value);
    // 1 checked, 0 not.
    void Check(QCheckBox* box, int& value);
    // The index of the checked radio button of a group; -1 none.
    void Radio(const std::vector<QRadioButton*>& group, int& index);
    // The selected item; -1 none.
    void ComboIndex(QComboBox* box, int& index);
    void Slider(QSlider* slider, int& position);

private:
    bool Skip() const { return failed_; }
    void Fail(QLineEdit* edit, const std::string& message);

    bool save_;
    imaging::MessageNotifier& boxes_;
    int language_;
    bool failed_ = false;
    QLineEdit* failedControl_ = nullptr;
};

// One control's text in the three UI languages (UTF-8): simplified Chinese, traditional Chinese, English.
struct ControlText {
    int id;
    const char* simplified;
    const char* traditional;
    const char* english;
};
// Sets the text (the title of a group box) of each listed control below root in the language; any
// language other than 1 and 2 takes the simplified Chinese text.
void ApplyControlTexts(QWidget* root, const std::vector<ControlText>& texts, int language);
// The text of a three-language entry.
QString TextIn(const ControlText& text, int language);
// Replaces the items of a combobox by the entries' texts in the language, keeping the selected index.
void SetComboItems(QComboBox* box, const std::vector<ControlText>& items, int language);
