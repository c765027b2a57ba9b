// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KeyBindings.h"

#include <QAction>
#include <QChar>

#include <array>
#include <utility>

namespace KeyBindings {

namespace {

// Letters by their place on a US keyboard, as evdev codes + 8: for layouts whose letters are
// not Latin, so that Ctrl+C stays on the key where C is on a US keyboard.
constexpr std::array<std::pair<quint32, char>, 26> EvdevLetters = {{
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'},
    {31, 'I'}, {32, 'O'}, {33, 'P'}, {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'},
    {42, 'G'}, {43, 'H'}, {44, 'J'}, {45, 'K'}, {46, 'L'}, {52, 'Z'}, {53, 'X'},
    {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'},
}};
// The digit row's 1 to 9 as evdev codes + 8.
constexpr quint32 EvdevDigitOne = 10;

// What Shift makes of the digits 1 to 9 on a US keyboard, for events without a scan code.
constexpr std::array<int, 9> UsShiftedDigits = {
    Qt::Key_Exclam,      Qt::Key_At,        Qt::Key_NumberSign, Qt::Key_Dollar,    Qt::Key_Percent,
    Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,   Qt::Key_ParenLeft,
};

bool isLatinLetter(int qtKey) {
    return qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z;
}

// A letter of another script (Hangul, Cyrillic, Greek, …): Qt names such keys by their character.
bool isOtherLetter(int qtKey) {
    return qtKey >= 0x80 && qtKey < 0x110000 && QChar::isLetter(char32_t(qtKey));
}

} // namespace

QKeySequence sequenceOf(int key, Qt::KeyboardModifiers modifiers) {
    if (key == EscapeKey)
        return QKeySequence(Qt::Key_Escape);
    if (key == 0)
        return {};
    if (modifiers & Qt::ShiftModifier)
        return QKeySequence(QKeyCombination(Qt::ShiftModifier, Qt::Key(key)));
    if (modifiers & Qt::ControlModifier)
        return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(key)));
    return {};
}

QString shortcutText(const QAction* action) {
    // Portable: the modifiers' English names, whatever Qt's translation would make of them.
    return action->shortcut().toString(QKeySequence::PortableText);
}

int keyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 scanCode, bool evdevScanCodes) {
    if (qtKey == Qt::Key_Escape)
        return EscapeKey;
    if (evdevScanCodes && scanCode != 0) {
        // The digit row is the digit row in every layout, shifted or not; keypad digits have
        // scan codes of their own and so never get here.
        if (scanCode >= EvdevDigitOne && scanCode < EvdevDigitOne + 9)
            return '1' + int(scanCode - EvdevDigitOne);
        if (isLatinLetter(qtKey))
            return qtKey;
        if (isOtherLetter(qtKey)) {
            for (const auto& [code, letter] : EvdevLetters)
                if (code == scanCode)
                    return letter;
        }
        return 0;
    }
    if (modifiers & Qt::KeypadModifier)
        return 0;
    if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9)
        return qtKey;
    for (size_t i = 0; i < UsShiftedDigits.size(); ++i)
        if (UsShiftedDigits[i] == qtKey)
            return '1' + int(i);
    if (isLatinLetter(qtKey))
        return qtKey;
    return 0;
}

} // namespace KeyBindings
