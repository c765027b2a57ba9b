// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>

class QAction;
class QEvent;
class QKeyEvent;
class QWidget;
class WindowServices;

// The keyboard commands of a window, run on key release: the released key's sequence finds the
// command whose QAction carries it, and triggers it (a disabled one only takes the key). It
// previews every key event aimed at the window, its own popups (a combo box's open list, a menu)
// included, and none while a modal box of any kind is up. A key held down runs its command once, at
// the real release: X11 repeats a held key as release and press pairs, which the server's key state
// tells from the real release.
class KeyCommands : public QObject {
    Q_OBJECT
public:
    KeyCommands(QWidget* window, WindowServices* services, QObject* parent = nullptr);

    // The commands the keys run, each carrying its key sequences. Qt's own shortcut handling
    // never sees them (it would run them at the press): they belong to no widget, and their
    // context is a widget's.
    void setCommands(QList<QAction*> commands);
    // The command a key event's key runs, or null.
    QAction* commandOf(const QKeyEvent& event) const;
    // Whether a key event aimed at this widget is the window's.
    bool isWindowKeyEvent(const QWidget* target) const;
    // Called for key events before the focused control sees them: true when a shortcut's release
    // was consumed (also the repeats of a held shortcut, and one whose layout gives it nothing to
    // do). Press events are only noted.
    bool preview(QObject* watched, QEvent* event);

private:
    // Follows the press half of the repeats that come as release and press pairs.
    void notePress(const QKeyEvent& press);
    // Whether a shortcut's release ends the key's hold (the command is to run) rather than
    // standing for one of the repeats of a key still held.
    bool endsKeyHold(const QKeyEvent& release);

    QWidget* m_window;
    WindowServices* m_services;
    QList<QAction*> m_commands;
    // The last release of a shortcut whose command had already run by then, by scan code and
    // time, and the key whose later releases belong to a hold whose command has run: a press at
    // the very time of such a release is the second half of a repeat, so the key was held.
    quint32 m_ranReleaseScanCode = 0;
    quint64 m_ranReleaseTime = 0;
    quint32 m_heldAfterRunScanCode = 0;
};
