// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeySequence>
#include <QString>
#include <Qt>
#include <QtGlobal>

class QAction;

// How a released key names a command: by its physical key (see keyCode) read as the key
// sequence that the command's QAction carries. The actions hold the keys; nothing else does.
namespace KeyBindings {

constexpr int EscapeKey = 27;

// The code a key is known by: EscapeKey, '1' to '9' for the digit row, 'A' to 'Z' for
// letters; 0 for any other key. Digits go by the physical key, whatever Shift and the keyboard
// layout make of them: evdevScanCodes says the scan code is an evdev code + 8 (xcb, Wayland);
// without one the key and its US shifted symbol tell. Letters of non-Latin layouts count by
// their place on a US keyboard; keypad digits never count.
int keyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 scanCode, bool evdevScanCodes);

// The key sequence a release of that key with these modifiers stands for, or an empty one. Esc
// ignores the modifiers; with Shift, Ctrl is not looked at (Ctrl+Shift+1 is Shift+1); Alt is
// never looked at; other keys need Shift or Ctrl.
QKeySequence sequenceOf(int key, Qt::KeyboardModifiers modifiers);

// The key of an action as hints show it: "Esc", "Shift+6", "Ctrl+B"; empty for an action
// without a key.
QString shortcutText(const QAction* action);

} // namespace KeyBindings
