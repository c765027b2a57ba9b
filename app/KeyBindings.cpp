// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KeyBindings.h"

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

const std::vector<Binding>& table() {
    static const std::vector<Binding> bindings = {
        {Qt::NoModifier, EscapeKey, "restoreAction"},
        {Qt::ShiftModifier, '1', "lineToolAction"},
        {Qt::ShiftModifier, '2', "ellipseToolAction"},
        {Qt::ShiftModifier, '3', "rectangleToolAction"},
        {Qt::ShiftModifier, '4', "colorRectangleToolAction"},
        {Qt::ShiftModifier, '5', "fillToolAction"},
        {Qt::ShiftModifier, '6', "invertAction"},
        {Qt::ShiftModifier, '7', "mirrorAction"},
        {Qt::ShiftModifier, '8', "flipAction"},
        {Qt::ShiftModifier, '9', "brightnessSliderAction", Basic | Expanded},
        {Qt::ControlModifier, '1', "minimumLayoutAction"},
        {Qt::ControlModifier, '2', "basicLayoutAction"},
        {Qt::ControlModifier, '3', "expandedLayoutAction"},
        {Qt::ControlModifier, 'A', "aboutAction"},
        {Qt::ControlModifier, 'B', "saveBmpAction"},
        {Qt::ControlModifier, 'C', "copyAction"},
        {Qt::ControlModifier, 'F', "fileListAction"},
        {Qt::ControlModifier, 'J', "saveJpgAction"},
        {Qt::ControlModifier, 'M', "cycleLayoutAction"},
        {Qt::ControlModifier, 'N', "newAction"},
        {Qt::ControlModifier, 'O', "openAction"},
        {Qt::ControlModifier, 'P', "penStyleListAction", Basic | Expanded},
        {Qt::ControlModifier, 'R', "brushPatternListAction", Basic | Expanded},
        {Qt::ControlModifier, 'S', "magnifierAction"},
        {Qt::ControlModifier, 'U', "openBasisAction"},
        {Qt::ControlModifier, 'V', "pasteAction"},
        {Qt::ControlModifier, 'W', "penWidthBoxAction"},
        {Qt::ControlModifier, 'X', "exitAction"},
        {Qt::ControlModifier, 'Z', "zoomListAction", Expanded},
    };
    return bindings;
}

const Binding* find(int key, Qt::KeyboardModifiers modifiers) {
    Qt::KeyboardModifier modifier = Qt::NoModifier;
    if (key == EscapeKey)
        modifier = Qt::NoModifier;
    else if (modifiers & Qt::ShiftModifier)
        modifier = Qt::ShiftModifier;
    else if (modifiers & Qt::ControlModifier)
        modifier = Qt::ControlModifier;
    else
        return nullptr;
    for (const Binding& binding : table())
        if (binding.key == key && binding.modifier == modifier)
            return &binding;
    return nullptr;
}

QString shortcutText(const char* action) {
    for (const Binding& binding : table()) {
        if (qstrcmp(binding.action, action) != 0)
            continue;
        if (binding.key == EscapeKey)
            return QStringLiteral("Esc");
        const QString modifier = binding.modifier == Qt::ShiftModifier ? QStringLiteral("Shift+")
                                                                       : QStringLiteral("Ctrl+");
        return modifier + QChar(binding.key);
    }
    return {};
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
