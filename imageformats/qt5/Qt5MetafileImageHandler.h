// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <QImageIOHandler>
#include <QRect>
#include <QSize>
#include <optional>

// Reads EMF and WMF files for Qt 5's QImageReader, with the same options as the Qt 6 plug-in
// (Size, ScaledSize, ClipRect, ScaledClipRect). Qt 5 and Qt 6 cannot share a process, so the
// player runs in quillo-metafile-pixels: the device's bytes go to it and the pixels come back.
// Qt 5 has no allocation limit: images are held to the picture limits every reader keeps. A
// file it cannot show (or a helper that fails) gives false and errorString(), never a throw.
class Qt5MetafileImageHandler : public QImageIOHandler {
public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;

    // "emf" or "wmf" when the device holds such a file next (read without consuming it), else
    // nothing.
    static QByteArray formatOf(QIODevice* device);
    QString errorString() const { return m_error; }

private:
    // The rest of the device, read once; false (and the reason) when it cannot be had.
    bool readBytes() const;
    void fail(const QString& message) const;

    mutable QByteArray m_bytes;
    mutable bool m_bytesRead = false;
    mutable bool m_bytesOk = false;
    mutable std::optional<QSize> m_naturalSize;
    mutable QString m_error;
    QSize m_scaledSize;
    QRect m_clipRect;
    QRect m_scaledClipRect;
};
