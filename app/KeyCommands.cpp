// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KeyCommands.h"

#include "app/KeyBindings.h"
#include "app/WindowServices.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

bool platformGivesEvdevScanCodes() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

} // namespace

KeyCommands::KeyCommands(QWidget* window, WindowServices* services, QObject* parent)
    : QObject(parent), m_window(window), m_services(services) {}

bool KeyCommands::isWindowKeyEvent(const QWidget* target) const {
    const QWidget* window = target->window();
    // The open list of one of the window's combo boxes, or one of its menus, counts as the
    // window: the keys typed there are the window's keys.
    if (window != m_window && !(window->windowType() == Qt::Popup && window->parentWidget() &&
                                window->parentWidget()->window() == m_window))
        return false;
    // While a modal box (About, a dialog, an error message) is up, its keys are its own.
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == m_window;
}

void KeyCommands::setCommands(QList<QAction*> commands) {
    for (QAction* command : commands)
        command->setShortcutContext(Qt::WidgetShortcut);
    m_commands = std::move(commands);
}

QAction* KeyCommands::commandOf(const QKeyEvent& event) const {
    static const bool evdevScanCodes = platformGivesEvdevScanCodes();
    const QKeySequence sequence =
        KeyBindings::sequenceOf(KeyBindings::keyCode(event.key(), event.modifiers(),
                                                     event.nativeScanCode(), evdevScanCodes),
                                event.modifiers());
    if (sequence.isEmpty())
        return nullptr;
    for (QAction* command : m_commands)
        if (command->shortcuts().contains(sequence))
            return command;
    return nullptr;
}

bool KeyCommands::preview(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType() ||
        !isWindowKeyEvent(static_cast<QWidget*>(watched)))
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
        notePress(*keyEvent);
        return false;
    }

    QAction* command = commandOf(*keyEvent);
    if (!command)
        return false;
    // A held key runs its command once, at the real release; the repeats' releases that X11
    // sends in between are swallowed like the real one, so no control sees a shortcut's release.
    // A disabled command (one whose control the layout hides) takes the key and does nothing.
    if (endsKeyHold(*keyEvent))
        command->trigger();
    return true;
}

void KeyCommands::notePress(const QKeyEvent& press) {
    const quint32 scanCode = press.nativeScanCode();
    if (scanCode != 0 && scanCode == m_ranReleaseScanCode && press.timestamp() == m_ranReleaseTime)
        m_heldAfterRunScanCode = scanCode;
}

bool KeyCommands::endsKeyHold(const QKeyEvent& release) {
    if (release.isAutoRepeat())
        return false;
    const quint32 scanCode = release.nativeScanCode();
    if (scanCode != 0 && scanCode == m_heldAfterRunScanCode) {
        // The command ran at an earlier release of this hold, read when the key was already up.
        m_heldAfterRunScanCode = 0;
        m_ranReleaseScanCode = scanCode;
        m_ranReleaseTime = release.timestamp();
        return false;
    }
    if (m_services->isKeyDown(scanCode))
        return false;
    m_ranReleaseScanCode = scanCode;
    m_ranReleaseTime = release.timestamp();
    m_heldAfterRunScanCode = 0;
    return true;
}
