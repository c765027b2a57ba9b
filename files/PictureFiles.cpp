// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/PictureFiles.h"

#include "base/QuilloError.h"
#include "base/ReleaseInBackground.h"
#include "document/CanvasDocument.h"
#include "files/FileListModel.h"
#include "files/codecs/BmpWriter.h"
#include "files/codecs/JpegCodec.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Runs a step; what it throws becomes the result's error text.
template <typename Step> PictureFiles::Result attempt(Step&& step) {
    try {
        step();
    } catch (...) {
        return {currentErrorMessage()};
    }
    return {};
}

// Encodes the image into the file through a QSaveFile, which replaces the target only when
// complete. The JPEG streams straight into it: no second copy in memory. The reason of a
// failure, or an empty string.
QString writeImage(const BitmapGraphic& bitmap, const QString& path, PictureFiles::Format format) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QString reason;
    try {
        if (format == PictureFiles::Format::Jpeg) {
            JpegCodec::encode(bitmap.image(), file);
        } else {
            const QByteArray bytes = BmpWriter::encode(bitmap);
            if (file.write(bytes) != bytes.size())
                reason = file.errorString();
        }
    } catch (const QuilloError& error) {
        reason = error.message();
    }
    if (reason.isEmpty() && !file.commit())
        reason = file.errorString();
    if (!reason.isEmpty())
        file.cancelWriting();
    return reason;
}

} // namespace

PictureFiles::PictureFiles(CanvasDocument* document, FileListModel* fileList, Runner runner,
                           Reader reader)
    : m_document(document), m_fileList(fileList), m_run(std::move(runner)),
      m_read(std::move(reader)) {
    if (!m_run)
        m_run = [](const std::function<void()>& work, bool) {
            work();
            return true;
        };
    if (!m_read)
        m_read = [](const QString& path, PictureFileCodec::Drawing drawing) {
            return PictureFileCodec::decode(path, drawing);
        };
}

PictureFiles::Result PictureFiles::open(const QString& path, bool atCanvasSize, bool stretch) {
    m_document->setOpenedAtCanvasSize(atCanvasSize);
    const Result result = reopen(QFileInfo(path).absoluteFilePath(), atCanvasSize, stretch);
    if (result.ok())
        m_fileList->prepend(m_document->fileName(), FileListModel::OpenedKind,
                            QDateTime::currentDateTime(), m_document->openedAtCanvasSize());
    return result;
}

PictureFiles::Result PictureFiles::reopen(const QString& path, bool atCanvasSize, bool stretch) {
    bool cancelled = false;
    Result result = attempt([&] {
        // The file is read, and every step whose cost grows with the picture done, before the
        // document changes: a file that cannot be opened, or an open the user cancels, leaves the
        // picture, its name, the effects and the restore point as they were. A cancelled read
        // may go on alone: what it works on is its own.
        struct Work {
            CanvasDocument::OpenStart start;
            CanvasDocument::OpenedPicture opened;
        };
        auto work = std::make_shared<Work>();
        work->start = m_document->openStart(atCanvasSize, stretch);
        // Kept at its own size the picture must fit the picture limits there; captured into the
        // canvas it is only ever drawn at the canvas's size.
        const PictureFileCodec::Drawing drawing = work->start.keepsOwnSize()
                                                      ? PictureFileCodec::Drawing::AtNaturalSize
                                                      : PictureFileCodec::Drawing::Scaled;
        const bool finished = m_run(
            [work, read = m_read, path, drawing] {
                work->opened = CanvasDocument::prepareOpen(read(path, drawing), work->start);
            },
            true);
        if (!finished) {
            cancelled = true;
            return;
        }
        m_document->setFileName(path);
        CanvasDocument::OpenedPicture replaced = m_document->adoptOpen(std::move(work->opened));
        // The old picture and restore point (the start holds it too) may be picture-sized.
        releaseInBackground(std::move(replaced), std::move(work->start));
        // The canvas the next paint would make is made now, while the caller shows it is busy.
        m_document->canvasSurface();
    });
    result.cancelled = cancelled;
    return result;
}

PictureFiles::Result PictureFiles::checkSavable() const {
    if (!m_document->restorePoint().isNull())
        return {};
    const QSize size = m_document->canvasSize();
    return {QStringLiteral("Cannot save an empty canvas (%1×%2): make it at least one pixel wide "
                           "and high")
                .arg(size.width())
                .arg(size.height())};
}

PictureFiles::PendingSave PictureFiles::prepareSave(Format format) const {
    return {format, m_document->restorePointBitmap(), checkSavable()};
}

PictureFiles::Result PictureFiles::save(const QString& path, Format format) {
    return save(prepareSave(format), path);
}

PictureFiles::Result PictureFiles::save(const PendingSave& pending, const QString& path) {
    if (!pending.check.ok())
        return pending.check;
    const BitmapGraphic& canvas = pending.canvas;
    const Format format = pending.format;
    QString failure;
    const Result written =
        attempt([&] { m_run([&] { failure = writeImage(canvas, path, format); }, false); });
    if (!written.ok())
        return written;
    if (!failure.isEmpty())
        return {QStringLiteral("Cannot create file \"%1\". %2")
                    .arg(QDir::toNativeSeparators(path), failure)};
    m_document->setFileName(QFileInfo(path).absoluteFilePath());
    m_fileList->prepend(m_document->fileName(),
                        format == Format::Jpeg ? FileListModel::SavedAsJpgKind
                                               : FileListModel::SavedAsBmpKind,
                        QDateTime::currentDateTime(), m_document->openedAtCanvasSize());
    return {};
}
