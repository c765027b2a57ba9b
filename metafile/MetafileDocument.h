// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>

class QIODevice;
class QPainter;

// A parsed EMF or WMF file: the bytes, what the header says and the natural size. Immutable once
// built, so graphics can share it. Building it checks the header and walks the record sizes;
// playing it onto a painter never fails (a bad record ends playback).
class MetafileDocument {
public:
    enum class Format { Emf, Wmf };

    // The first bytes that tell an EMF file (type and signature) or a WMF file (placeable key,
    // or the plain header's type, size and version).
    static constexpr qsizetype SniffBytes = 44;
    // The kind the first bytes say, or nothing when they are no metafile header. A file this
    // accepts may still be refused when it is read.
    static std::optional<Format> formatOf(QByteArrayView head);

    // Throws QuilloError when the bytes are not a metafile this program can show.
    explicit MetafileDocument(QByteArray bytes);
    // The file's bytes as a document; also throws QuilloError when the file cannot be read or
    // is larger than PictureLimits::MaxMetafileBytes.
    static MetafileDocument fromFile(const QString& path);
    // The rest of an open device as a document: at most PictureLimits::MaxMetafileBytes are
    // read, and a longer stream is refused as soon as it passes them. Throws QuilloError.
    static MetafileDocument fromDevice(QIODevice& device);

    Format format() const { return m_format; }
    QSize naturalSize() const { return m_naturalSize; }
    // Whether an image of the natural size stays within PictureLimits.
    bool drawableAtNaturalSize() const;
    // Throws the "too large" QuilloError unless drawableAtNaturalSize().
    void requireDrawableAtNaturalSize() const;
    const QByteArray& bytes() const { return m_bytes; }
    qsizetype recordsOffset() const { return m_recordsOffset; }
    int objectCount() const { return m_objectCount; }

    // EMF: the frame in reference device pixels and that device's pixels per millimetre.
    QRectF frameInDevicePixels() const { return m_frame; }
    QSizeF pixelsPerMm() const { return m_pixelsPerMm; }
    // WMF: the window the picture is drawn in until its records set one.
    QRectF initialWindow() const { return m_window; }

    // Draws the picture so that its frame (EMF) or window (WMF) fills target.
    void play(QPainter& painter, const QRect& target) const;

    // Called, from whichever thread plays, with the size of each device a picture is played
    // onto: what lets a test see that a picture is drawn only at the size it is asked for.
    // Nothing (the default) watches nothing.
    using PlayWatcher = void (*)(QSize deviceSize);
    static void setPlayWatcher(PlayWatcher watcher);

private:
    void parseEmf();
    void parseWmf();

    QByteArray m_bytes;
    Format m_format = Format::Emf;
    QSize m_naturalSize;
    qsizetype m_recordsOffset = 0;
    int m_objectCount = 0;
    QRectF m_frame;
    QSizeF m_pixelsPerMm;
    QRectF m_window;
};
