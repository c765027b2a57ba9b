// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/ErrorBoxReader.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

// Fails the running test at once, with the box's text, when a message box comes up that no
// ErrorBoxReader waits for, and closes the box so that the test runs on to its end instead of
// waiting for a click that never comes. Test programs that include it get it from the start.
inline void installUnexpectedBoxWatchdog() {
    static QPointer<QTimer> watch;
    if (watch)
        return;
    watch = new QTimer(qApp);
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || ErrorBoxReader::anyWaiting())
            return;
        const QString message = QStringLiteral("Unexpected message box \"%1\": %2")
                                    .arg(box->windowTitle(), box->text());
        static_cast<QDialog*>(box)->done(QDialog::Rejected);
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
    });
    watch->start();
}

Q_COREAPP_STARTUP_FUNCTION(installUnexpectedBoxWatchdog)
