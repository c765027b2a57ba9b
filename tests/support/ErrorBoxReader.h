// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

// Reads the error box that comes up next while the reader lives, then closes it. It looks for
// the box in every event loop from arm() on until one comes: an open or a save may run loops of
// its own (keeping the window painted) before its box is up. While a reader waits, the
// unexpected-box watchdog leaves message boxes to it.
class ErrorBoxReader {
public:
    QString caption, text;
    bool critical = false;

    ErrorBoxReader() = default;
    ErrorBoxReader(const ErrorBoxReader&) = delete;
    ErrorBoxReader& operator=(const ErrorBoxReader&) = delete;
    ~ErrorBoxReader() { stopWaiting(); }

    void arm() {
        if (!m_waiting) {
            m_waiting = true;
            ++s_waiting;
        }
        m_watch.setInterval(5);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            stopWaiting();
            caption = box->windowTitle();
            text = box->text();
            critical = box->icon() == QMessageBox::Critical;
            box->accept();
        });
        m_watch.start();
    }

    // Whether any reader is waiting for a box.
    static bool anyWaiting() { return s_waiting > 0; }

private:
    void stopWaiting() {
        m_watch.stop();
        if (m_waiting) {
            m_waiting = false;
            --s_waiting;
        }
    }

    QTimer m_watch;
    bool m_waiting = false;
    static inline int s_waiting = 0;
};
