// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <unistd.h>

// For the command-line tools that run Qt without a display (the thumbnailer, the render tool):
// Qt says on every start that the runtime directory is unset, which means nothing for them and
// reads like an error in a file manager's log. Installs a message handler that leaves that one
// warning out and passes every other message on; call it before the application object exists.
inline void leaveOutRuntimeDirectoryWarning() {
    static QtMessageHandler next = nullptr;
    next = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtWarningMsg &&
                message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
                return;
            if (next)
                next(type, context, message);
        });
}

// While a Qt GUI application starts, Qt looks in the runtime directory for a sign that it runs
// in a sandbox; without XDG_RUNTIME_DIR (as thumbnail services run their thumbnailers) that
// creates runtime-<user> in the temporary folder and leaves it there, one per run under a
// sandbox that gives each run its own. Nothing else in the tools asks for it, so where it is
// unset this lends Qt an empty private folder for the start and removes it again: construct it
// before the application object and call release() once that exists.
class StartupRuntimeDirectory {
public:
    StartupRuntimeDirectory() {
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return;
        QByteArray path = QFile::encodeName(QDir::tempPath()) + "/quillo-start-XXXXXX";
        // mkdtemp makes it ours alone (0700), as Qt asks of a runtime directory.
        if (!mkdtemp(path.data()))
            return;
        m_path = path;
        qputenv("XDG_RUNTIME_DIR", m_path);
    }
    ~StartupRuntimeDirectory() { release(); }
    StartupRuntimeDirectory(const StartupRuntimeDirectory&) = delete;
    StartupRuntimeDirectory& operator=(const StartupRuntimeDirectory&) = delete;

    void release() {
        if (m_path.isEmpty())
            return;
        qunsetenv("XDG_RUNTIME_DIR");
        ::rmdir(m_path.constData());
        m_path.clear();
    }

private:
    QByteArray m_path;
};
