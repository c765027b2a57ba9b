// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnailer/Thumbnailer.h"

#include "base/QuilloError.h"
#include "metafile/MetafileDocument.h"
#include "metafile/MetafileImage.h"

#include <QDir>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

// Turns a metafile into a preview image of bounded size and saves images as PNG. render() checks
// the size, loads the document and plays it at the dimensions fit() derives from its natural size;
// writePng() is a separate step, so a caller can act between the two. No state is kept between
// calls, and the failures detected here leave as QuilloError.
QSize Thumbnailer::fit(QSize natural, int size) {
    if (natural.isEmpty() || size < 1)
        return {};
    const qint64 longer = std::max(natural.width(), natural.height());
    const auto scaled = [&](int side) {
        // A 3000 by 10 picture at size 128 becomes 128 by 1: 10 * 128 / 3000 rounds to 0, and the
        // clamp lifts it to 1.
        return int(std::clamp<qint64>(std::llround(double(side) * size / double(longer)), 1, size));
    };
    return {scaled(natural.width()), scaled(natural.height())};
}

QImage Thumbnailer::render(const QString& path, int size) {
    if (size < 1 || size > MaxSize)
        throw QuilloError(
            QStringLiteral("The preview size must be from 1 to %1, not %2").arg(MaxSize).arg(size));
    const MetafileDocument document = MetafileDocument::fromFile(path);
    return MetafileImage::render(document, {fit(document.naturalSize(), size), {}, {}});
}

void Thumbnailer::writePng(const QImage& image, const QString& path) {
    QSaveFile file(path);
    QString failure;
    if (!file.open(QIODevice::WriteOnly)) {
        failure = file.errorString();
    } else {
        QImageWriter writer(&file, "png");
        if (!writer.write(image))
            failure = writer.errorString();
        else if (!file.commit())
            failure = file.errorString();
        if (!failure.isEmpty())
            file.cancelWriting();
    }
    if (!failure.isEmpty())
        throw QuilloError(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(path), failure));
}
