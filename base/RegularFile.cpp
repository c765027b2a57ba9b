// SPDX-License-Identifier: LGPL-2.1-or-later
#include "base/RegularFile.h"

#include "base/QuilloError.h"

#include <QFile>
#include <QFileInfo>

void openRegularFile(QFile& file) {
    const QFileInfo info(file.fileName());
    // A path that does not exist passes this test, so that open() fails below and supplies the
    // reason.
    if (info.exists() && !info.isFile())
        throw QuilloError(QStringLiteral("Not a regular file"));
    if (!file.open(QIODevice::ReadOnly))
        throw QuilloError(file.errorString());
}
