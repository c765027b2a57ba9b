// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/KeyBindings.h"

#include <QObject>

class QEvent;
class QKeyEvent;
class QWidget;
class WindowServices;

// The keyboard commands of a window, run on key release as the key table says: it previews
// every key event aimed at the window, its own popups (a combo box's open list, a menu) included,
// and none while a modal box of any kind is up. A key held down runs its command once, at the
// real release: X11 repeats a held key as release and press pairs, which the server's key state
// tells from the real release.
class KeyCommands : public QObject {
    Q_OBJECT
public:
    KeyCommands(QWidget* window, WindowServices* services, QObject* parent = nullptr);

    // The key table's entry for a key event, or null.
    static const KeyBindings::Binding* bindingOf(const QKeyEvent& event);
    // Whether a key event aimed at this widget is the window's.
    bool isWindowKeyEvent(const QWidget* target) const;
    // Called for key events before the focused control sees them: true when a shortcut's release
    // was consumed (also the repeats of a held shortcut, and one whose layout gives it nothing to
    // do). Press events are only noted.
    bool preview(QObject* watched, QEvent* event);

Q_SIGNALS:
    // A shortcut was released, once for a held key: the window runs its action, where its
    // layout has it.
    void shortcutReleased(const KeyBindings::Binding& binding);

private:
    // Follows the press half of the repeats that come as release and press pairs.
    void notePress(const QKeyEvent& press);
    // Whether a shortcut's release ends the key's hold (the command is to run) rather than
    // standing for one of the repeats of a key still held.
    bool endsKeyHold(const QKeyEvent& release);

    QWidget* m_window;
    WindowServices* m_services;
    // The last release of a shortcut whose command had already run by then, by scan code and
    // time, and the key whose later releases belong to a hold whose command has run: a press at
    // the very time of such a release is the second half of a repeat, so the key was held.
    quint32 m_ranReleaseScanCode = 0;
    quint64 m_ranReleaseTime = 0;
    quint32 m_heldAfterRunScanCode = 0;
};
