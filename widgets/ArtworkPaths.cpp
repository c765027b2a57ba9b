// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/ArtworkPaths.h"

#include <QImageReader>
#include <QPixmap>
#include <QString>

#include <initializer_list>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initResources() {
    Q_INIT_RESOURCE(resources);
}

static bool registerResources() {
    // A local static runs its initialiser once, at the first call, so a call from another file's
    // static initialiser works even before g_registered is set. The comma expression makes the
    // void call yield true.
    static const bool done = (initResources(), true);
    return done;
}

// Registered before main() whenever this file is linked in, so plain QPixmap(":/...") works.
static const bool g_registered = registerResources();

namespace Artwork {

void ensureLoaded() {
    (void)g_registered;
    registerResources();
}

static void addApplicationIconSizes(QIcon& icon, std::initializer_list<int> sizes) {
    for (int size : sizes)
        icon.addPixmap(QPixmap::fromImage(
            png(QStringLiteral(":/icons/quillo-%1.png").arg(size).toLatin1().constData())));
}

QIcon applicationIcon() {
    // Starts from 16, 32 and 48 and adds 64, 128 and 256.
    QIcon icon = smallApplicationIcon();
    addLargeApplicationIconSizes(icon);
    return icon;
}

QIcon smallApplicationIcon() {
    QIcon icon;
    addApplicationIconSizes(icon, {16, 32, 48});
    return icon;
}

void addLargeApplicationIconSizes(QIcon& icon) {
    addApplicationIconSizes(icon, {64, 128, 256});
}

QImage png(const char* path) {
    ensureLoaded();
    QImageReader reader(QString::fromLatin1(path), "png");
    reader.setAutoDetectImageFormat(false);
    // A missing or undecodable file gives a null image; nothing is reported here, so callers have
    // to test for it.
    return reader.read();
}

} // namespace Artwork
