// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

// Delivers everything posted so far, and what that posts in turn, up to a call queued behind it:
// a click or a command that a handler posted has arrived once this returns. Shows that nothing
// happened without waiting for a time.
inline bool processPostedEvents() {
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return reached; });
}
