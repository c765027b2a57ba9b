// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QMimeData>

#include <future>
#include <memory>

class QClipboard;

// The picture as the clipboard holds it after a copy. It offers what a plain image on Qt's
// clipboard offers (every image type Qt writes), with the same bytes, but makes them beside the
// window: its PNG, which other programs ask for first, is encoded on a pool thread as soon as
// the copy is made, and any other type is encoded on a worker thread when asked for, the window
// painting meanwhile. A paste in this program takes the image itself.
class ClipboardImageData : public QMimeData {
    Q_OBJECT
public:
    explicit ClipboardImageData(const QImage& image);

    QImage image() const { return m_image; }
    // Whether the PNG is encoded already.
    bool isPngReady() const;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QImage m_image;
    std::shared_future<QByteArray> m_png;
};

// Copy and paste of the canvas's picture through the system clipboard. Neither stops the
// window for long: the copy's encoding is ClipboardImageData's, and a paste of what another
// program offers is read from the clipboard and decoded on a worker thread while the window
// paints, the user's input held until it is done (as a long open is).
class CanvasClipboard {
public:
    explicit CanvasClipboard(QClipboard* clipboard);

    // Puts the picture on the clipboard; a null picture empties the clipboard.
    void copy(const QImage& picture);
    // What a paste of the clipboard gives the canvas: its image, or the picture file it names,
    // as a bitmap of the canvas's kind; null when it holds neither, or one beyond the picture
    // limits or unreadable.
    QImage paste() const;
    // The same for any data (a drop's).
    static QImage imageFrom(const QMimeData* data);

private:
    QClipboard* m_clipboard;
};
