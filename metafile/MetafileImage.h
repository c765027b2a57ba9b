// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include "metafile/MetafileDocument.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>

class QIODevice;

// Metafiles as images: what every reader outside the program shares (Qt's image plug-in, the
// thumbnailer and the converter), so that they tell a metafile by its first bytes and draw it
// alike and within the same bounds. MetafileDocument::fromDevice and fromFile read it.
namespace MetafileImage {

// The kind of metafile the device holds next (MetafileDocument::formatOf), read without
// consuming it; nothing when it is no metafile or cannot be read.
std::optional<MetafileDocument::Format> sniff(QIODevice& device);

// The size a picture of this natural size is drawn at when none is asked: the natural size
// within PictureLimits, else the largest size within them with the same proportions.
QSize defaultSize(QSize natural);
// The same within a budget of maxBytes as well, at four bytes a pixel (what every format drawn
// here takes): the default size when its pixels fit, else the largest size with the same
// proportions (each side within a pixel) whose pixels do. No budget when maxBytes is 0 or less.
QSize defaultSize(QSize natural, qint64 maxBytes);

// What lies beneath the picture. Readers that load into other programs draw onto Transparent,
// as other vector formats do there, so that only what the picture draws covers what the host
// shows beneath it; records that read what lies beneath still see white (GdiCanvas).
enum class Background { White, Transparent };

// What to draw: a part of the picture (in the pixels of its natural size, or of pictureSize), the
// size that part is scaled to, a part of the scaled image, and what it is drawn onto. Null
// rectangles and invalid sizes ask for all of the picture at defaultSize().
struct Request {
    QSize scaledSize;
    QRect clipRect;
    QRect scaledClipRect;
    Background background = Background::White;
    // The size the picture is taken at before anything else, in place of its natural size: a
    // reader that tells its host a smaller size than the natural one (to fit the host's
    // allocation limit) gets the host's clip in that size's pixels.
    QSize pictureSize = QSize();
};

// The size of the image render() makes, without drawing. Throws QuilloError when the request
// asks for nothing, for more than PictureLimits allow, or for a scale the player cannot draw.
QSize imageSize(const MetafileDocument& document, const Request& request = {});

// The picture drawn as the request says, onto white (Format_RGB32) or onto transparent
// (Format_ARGB32_Premultiplied); the whole picture at a given size onto white is drawn exactly
// as the program draws it, and onto transparent it is that drawing wherever something is drawn.
// Throws QuilloError as imageSize() does, or when the pixels cannot be allocated.
QImage render(const MetafileDocument& document, const Request& request = {});
// The pixel format render() draws the request's background into.
QImage::Format pixelFormat(const Request& request);
// The same drawing into an image the caller has allocated (a host's image reader allocates
// through its own rule): image must have imageSize()'s size, and an alpha channel when drawn
// onto transparent. Throws QuilloError as imageSize() does, or when image does not fit.
void renderInto(const MetafileDocument& document, const Request& request, QImage& image);

} // namespace MetafileImage
