// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/FileNameRules.h"

// Scans backwards for the last dot and cuts there, dot included, so `extension` brings its own:
// "a.b.txt" with ".png" gives "a.b.png".
QString FileNameRules::withExtension(const QString& name, const QString& extension) {
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('.'))
            return name.left(i) + extension;
        if (c == QLatin1Char('\\') || c == QLatin1Char(':') || c == QLatin1Char('/'))
            break;
    }
    return name + extension;
}
