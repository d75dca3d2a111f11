#pragma once
// A line edit that captures a hot key: a key press shows the key's hot-key text ("Ctrl+Alt+F5") in
// place of the edit's text, with the modifier keys held at that moment; typed characters are discarded.
// Tab and shortcuts are captured too instead of moving the focus or triggering actions.
#include <QLineEdit>

class QKeyEvent;

class HotKeyCaptureEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit HotKeyCaptureEdit(QWidget* parent = nullptr);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// The Windows virtual-key code of a Qt key event's key (keypad digits and operators with the keypad
// modifier as "Num" keys, shifted symbols of the US layout as their key); 0 for keys without a code.
int QtKeyToVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers);
