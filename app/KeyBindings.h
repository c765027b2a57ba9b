// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <Qt>
#include <QtGlobal>

#include <vector>

// The keyboard commands as data: which released key runs which action, and in which window
// layouts. Commands run on key release, read by their physical key (see keyCode).
namespace KeyBindings {

// Window layouts, as bits of Binding::liveIn.
enum Layout { Minimum = 1, Basic = 2, Expanded = 4, AllLayouts = Minimum | Basic | Expanded };

constexpr int EscapeKey = 27;

struct Binding {
    // Qt::ShiftModifier or Qt::ControlModifier; Qt::NoModifier for a key that ignores them.
    Qt::KeyboardModifier modifier;
    // The key as keyCode gives it: EscapeKey, '1' to '9' or 'A' to 'Z'.
    int key;
    // The object name of the QAction the key triggers.
    const char* action;
    // Where the action runs; in the other layouts the key is consumed and does nothing.
    int liveIn = AllLayouts;
};

const std::vector<Binding>& table();

// The binding a key release with these modifiers runs, or null. Escape ignores the modifiers;
// with Shift, Ctrl is not looked at (Ctrl+Shift+1 is Shift+1).
const Binding* find(int key, Qt::KeyboardModifiers modifiers);

// The code a key is known by in the table: EscapeKey, '1' to '9' for the digit row, 'A' to 'Z'
// for letters; 0 for any other key. Digits go by the physical key, whatever Shift and the
// keyboard layout make of them: evdevScanCodes says the scan code is an evdev code + 8 (xcb,
// Wayland); without one the key and its US shifted symbol tell. Letters of non-Latin layouts
// count by their place on a US keyboard; keypad digits never count.
int keyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 scanCode, bool evdevScanCodes);

// The key that triggers the action, as tooltips show it: "Esc", "Shift+6", "Ctrl+B"; empty for
// an action without a key.
QString shortcutText(const char* action);

} // namespace KeyBindings
