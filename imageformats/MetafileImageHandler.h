// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include "metafile/MetafileDocument.h"
#include "metafile/MetafileImage.h"

#include <QImageIOHandler>
#include <optional>

// Reads EMF and WMF files for QImageReader, through the same drawing as the program's own
// readers: the natural size without drawing, a part of the picture and a scaled size drawn as
// vectors at that size onto transparent, and every bound the player keeps against hostile files.
// Its size (Size, and what a read draws unless the host asks for another) is the natural size, or
// where that is beyond QImageReader::allocationLimit(), the largest with the same proportions
// within it; ClipRect is in that size's pixels. The image is allocated by Qt's rule for readers:
// one the host asks for beyond its limit is refused (with a warning) before anything is drawn.
// Nothing it reads throws out of it: a file it cannot show gives false and errorString().
class MetafileImageHandler : public QImageIOHandler {
public:
    static constexpr QImage::Format PixelFormat = QImage::Format_ARGB32_Premultiplied;

    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;

    // "emf" or "wmf" when the device holds such a file next (read without consuming it), else
    // nothing.
    static QByteArray formatOf(QIODevice* device);
    // Why the last read or option failed.
    QString errorString() const { return m_error; }

private:
    // The document, read on first use; nothing when it cannot be read.
    const MetafileDocument* document() const;
    // The size the host is told, from its allocation limit as it is now.
    static QSize pictureSize(const MetafileDocument& picture);
    void fail(const QString& message) const;
    // Runs work; what it throws becomes fail() and false.
    template <typename Work> bool guarded(Work work) const;

    mutable std::optional<MetafileDocument> m_document;
    mutable bool m_readAttempted = false;
    mutable QString m_error;
    MetafileImage::Request m_request{{}, {}, {}, MetafileImage::Background::Transparent};
};
