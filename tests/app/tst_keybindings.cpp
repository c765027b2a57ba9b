// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KeyBindings.h"

#include <QAction>
#include <QtTest>

// Key codes, the sequences released keys stand for and the key texts, without any window.
class TestKeyBindings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyCode_data();
    void keyCode();
    void lookup_data();
    void lookup();
    void shortcutTextNamesTheBoundKey_data();
    void shortcutTextNamesTheBoundKey();
};

// Each row feeds keyCode() one event and names the code it must give: 27 for Esc, the ASCII value
// of a digit 1 to 9 or of a capital letter, and 0 for a key that no shortcut can use.
void TestKeyBindings::keyCode_data() {
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<bool>("evdev");
    QTest::addColumn<int>("code");
    // Default-constructed flags hold no modifier at all.
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    // X11 and Wayland: the scan code names the physical key.
    QTest::newRow("esc") << int(Qt::Key_Escape) << shift << 9u << true << 27;
    // Digits come from the position of the key: scan codes 10 to 18 are the keys 1 to 9, so 10
    // gives '1' whatever symbol the layout puts there.
    QTest::newRow("us shift+1") << int(Qt::Key_Exclam) << shift << 10u << true << int('1');
    QTest::newRow("de shift+2") << int(Qt::Key_QuoteDbl) << shift << 11u << true << int('2');
    QTest::newRow("de shift+9") << int(Qt::Key_ParenRight) << shift << 18u << true << int('9');
    QTest::newRow("fr 1 unshifted") << int(Qt::Key_Ampersand) << ctrl << 10u << true << int('1');
    // Scan code 19 follows the 9 key, but no command uses the digit 0, so the result is 0, "no
    // key", and not '0'.
    QTest::newRow("digit 0") << int(Qt::Key_0) << ctrl << 19u << true << 0;
    // Scan code 87 is the keypad's 1, which reports a digit or End depending on Num Lock; neither
    // may pass for the 1 of the top row.
    QTest::newRow("keypad 1") << int(Qt::Key_1) << keypad << 87u << true << 0;
    QTest::newRow("keypad end") << int(Qt::Key_End) << keypad << 87u << true << 0;
    QTest::newRow("us ctrl+c") << int(Qt::Key_C) << ctrl << 54u << true << int('C');
    // Latin letters come from the Qt key, not from the position: scan code 29 is Y on a US
    // keyboard but Z on a German one, and Ctrl+Z must stay Z.
    QTest::newRow("de ctrl+z") << int(Qt::Key_Z) << ctrl << 29u << true << int('Z');
    // The position is no substitute for a Latin layout's own symbol: 58 is the US M key, yet a
    // comma typed there must not become 'M'.
    QTest::newRow("fr comma on the m key") << int(Qt::Key_Comma) << ctrl << 58u << true << 0;
    // A letter of another script has no Latin code of its own, so here the position does decide:
    // 54 is the US C key.
    QTest::newRow("ru ctrl+es") << 0x0421 << ctrl << 54u << true << int('C');
    QTest::newRow("hangul chieuch") << 0x314A << ctrl << 54u << true << int('C');
    QTest::newRow("de o umlaut") << int(Qt::Key_Odiaeresis) << ctrl << 47u << true << 0;
    QTest::newRow("delete") << int(Qt::Key_Delete) << ctrl << 119u << true << 0;
    // No scan code (offscreen, synthesized events): the key and the US shifted symbols.
    QTest::newRow("plain 1") << int(Qt::Key_1) << none << 0u << true << int('1');
    QTest::newRow("plain 9") << int(Qt::Key_9) << ctrl << 0u << false << int('9');
    QTest::newRow("symbol of 1") << int(Qt::Key_Exclam) << shift << 0u << true << int('1');
    // Without a scan code the US layout is assumed, where "(" is Shift+9 and ")" is Shift+0. The
    // German row above gets '9' for ")" only because its scan code says so.
    QTest::newRow("symbol of 9") << int(Qt::Key_ParenLeft) << shift << 0u << false << int('9');
    QTest::newRow("symbol of 0") << int(Qt::Key_ParenRight) << shift << 0u << false << 0;
    QTest::newRow("keypad 5") << int(Qt::Key_5) << (ctrl | keypad) << 0u << false << 0;
    QTest::newRow("letter") << int(Qt::Key_V) << ctrl << 0u << false << int('V');
    // The same letter gave 'C' with scan code 54; with no position to go by it stands for nothing.
    QTest::newRow("cyrillic") << 0x0421 << ctrl << 0u << false << 0;
    // A scan code of another kind is not read.
    QTest::newRow("foreign scan code") << int(Qt::Key_QuoteDbl) << shift << 11u << false << 0;
}

void TestKeyBindings::keyCode() {
    QFETCH(int, qtKey);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(quint32, scanCode);
    QFETCH(bool, evdev);
    QFETCH(int, code);
    QCOMPARE(KeyBindings::keyCode(qtKey, modifiers, scanCode, evdev), code);
}

// The key column holds codes as keyCode() returns them. The rows fix the precedence: Esc ignores
// modifiers, Shift with a digit wins over Ctrl, Ctrl ignores Alt, and a key with neither Shift nor
// Ctrl gives an empty sequence.
void TestKeyBindings::lookup_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QKeySequence>("sequence");
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const QKeySequence esc(Qt::Key_Escape);
    QTest::newRow("esc alone") << 27 << none << esc;
    QTest::newRow("esc with ctrl+shift") << 27 << (ctrl | shift) << esc;
    QTest::newRow("shift+1") << int('1') << shift << QKeySequence(Qt::SHIFT | Qt::Key_1);
    QTest::newRow("ctrl+shift+1 is shift+1")
        << int('1') << (ctrl | shift) << QKeySequence(Qt::SHIFT | Qt::Key_1);
    QTest::newRow("ctrl+1") << int('1') << ctrl << QKeySequence(Qt::CTRL | Qt::Key_1);
    QTest::newRow("ctrl+alt+x is ctrl+x")
        << int('X') << (ctrl | alt) << QKeySequence(Qt::CTRL | Qt::Key_X);
    QTest::newRow("plain b: nothing") << int('B') << none << QKeySequence();
    QTest::newRow("alt+b: nothing") << int('B') << alt << QKeySequence();
    QTest::newRow("no key: nothing") << 0 << ctrl << QKeySequence();
}

void TestKeyBindings::lookup() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    // QTEST compares with the named column of the current row, so the expected value needs no
    // QFETCH.
    QTEST(KeyBindings::sequenceOf(key, modifiers), "sequence");
}

void TestKeyBindings::shortcutTextNamesTheBoundKey_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("escape") << QKeySequence(Qt::Key_Escape) << "Esc";
    QTest::newRow("shift and a digit") << QKeySequence(Qt::SHIFT | Qt::Key_6) << "Shift+6";
    QTest::newRow("ctrl and a digit") << QKeySequence(Qt::CTRL | Qt::Key_3) << "Ctrl+3";
    QTest::newRow("ctrl and a letter") << QKeySequence(Qt::CTRL | Qt::Key_B) << "Ctrl+B";
    // An action without a shortcut must give an empty text, not a stray "+" or modifier name.
    QTest::newRow("no key") << QKeySequence() << "";
}

void TestKeyBindings::shortcutTextNamesTheBoundKey() {
    QFETCH(QKeySequence, key);
    QAction action;
    action.setShortcut(key);
    QTEST(KeyBindings::shortcutText(&action), "text");
}

QTEST_MAIN(TestKeyBindings)
#include "tst_keybindings.moc"
