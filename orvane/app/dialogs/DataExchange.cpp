/*
 * Each call moves one member between a control and its variable, in the direction given at
 * construction. The first refused value sets failed_, and every later call then returns at once
 * through Skip. The helpers at the end fill control texts and combobox items from three-language
 * tables by language number.
 */
#include "dialogs/DataExchange.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include "ControlIds.h"
#include "dialogs/SettingsRules.h"

// Keeps the first failing edit and selects its text so the user can type over it.
void DataExchange::Fail(QLineEdit* edit, const std::string& message) {
    failed_ = true;
    failedControl_ = edit;
    boxes_.ShowMessage(message, std::string(), imaging::MessageIcon::Warning);
    edit->setFocus();
    edit->selectAll();
}

void DataExchange::Int(QLineEdit* edit, int& value) {
    if (Skip()) return;
    if (!save_) {
        edit->setText(QString::number(value));
        return;
    }
    bool ok = false;
    // Blanks around the number are allowed, so " 42 " gives 42. "4x", an empty text or a number
    // beyond int fails, and value keeps what it held.
    const int parsed = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        Fail(edit, IntegerMessage(language_));
        return;
    }
    value = parsed;
}

// The range is checked only after Int parsed the text. With min 1 and max 100, "150" sets value to
// 150 and then shows the range message.
void DataExchange::IntInRange(QLineEdit* edit, int& value, int min, int max) {
    Int(edit, value);
    if (Skip() || !save_) return;
    if (value < min || value > max) Fail(edit, RangeMessage(language_, min, max));
}

void DataExchange::Text(QLineEdit* edit, std::string& value) {
    if (Skip()) return;
    if (save_) {
        value = edit->text().toStdString();
    } else {
        edit->setText(QString::fromStdString(value));
    }
}

void DataExchange::Check(QCheckBox* box, int& value) {
    if (Skip()) return;
    if (save_) {
        value = box->isChecked() ? 1 : 0;
    } else {
        box->setChecked(value != 0);
    }
}

void DataExchange::Radio(const std::vector<QRadioButton*>& group, int& index) {
    if (Skip()) return;
    if (save_) {
        // If several buttons are checked, the last one wins; none checked leaves -1.
        index = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (group[i]->isChecked()) index = static_cast<int>(i);
        return;
    }
    // with the group's exclusivity off, no button may be left checked as well
    for (size_t i = 0; i < group.size(); ++i) {
        group[i]->setAutoExclusive(false);
        group[i]->setChecked(static_cast<int>(i) == index);
        // An index outside the group leaves every button unchecked.
        group[i]->setAutoExclusive(true);
    }
}

void DataExchange::ComboIndex(QComboBox* box, int& index) {
    if (Skip()) return;
    if (save_) {
        index = box->currentIndex();
    } else {
        // An index outside the items clears the selection, and saving then gives -1.
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
    }
}

void DataExchange::Slider(QSlider* slider, int& position) {
    if (Skip()) return;
    if (save_) {
        position = slider->value();
    } else {
        slider->setValue(position);
    }
}

QString TextIn(const ControlText& text, int language) {
    if (language == 1) return QString::fromUtf8(text.traditional);
    if (language == 2) return QString::fromUtf8(text.english);
    return QString::fromUtf8(text.simplified);
}

void ApplyControlTexts(QWidget* root, const std::vector<ControlText>& texts, int language) {
    for (const ControlText& t : texts) {
        // Labels, buttons and group boxes take the text; any other widget, or none found, is
        // passed over.
        QWidget* w = FindControl<QWidget>(root, t.id);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(TextIn(t, language));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->setText(TextIn(t, language));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            group->setTitle(TextIn(t, language));
        }
    }
}

void SetComboItems(QComboBox* box, const std::vector<ControlText>& items, int language) {
    // clear() drops the selection, so the index is taken first and set again on the new items.
    const int selected = box->currentIndex();
    box->clear();
    for (const ControlText& item : items) box->addItem(TextIn(item, language));
    box->setCurrentIndex(selected);
}
