// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <QString>
#include <QtGlobal>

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
