// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include "base/QuilloError.h"
#include "metafile/MetafileImage.h"

#include <QStringList>

class QIODevice;

// quillo-metafile-pixels: plays the metafile on standard input as the Qt 6 plug-in does
// (MetafileImage: the same sizes, parts and limits) and writes the pixels for a reader that
// cannot host the player (pixelhelper/PixelHelperProtocol.h says the exchange).
namespace MetafilePixels {

// The request the options say.
struct Arguments {
    MetafileImage::Request request;
    bool sizeOnly = false;
    qint64 maxImageBytes = 0;
};

// The caller's mistake in the options.
class ArgumentError : public QuilloError {
public:
    using QuilloError::QuilloError;
};
// A file the player cannot show.
class UnreadableError : public QuilloError {
public:
    using QuilloError::QuilloError;
};

// Throws ArgumentError. Only options are taken: the file comes on standard input, never as a
// path.
Arguments parse(const QStringList& options);

// Reads the document from input (at most PictureLimits::MaxMetafileBytes); throws
// UnreadableError.
MetafileDocument read(QIODevice& input);

// The header for arguments, and the image they ask for; throws QuilloError when the image is
// beyond the limits or beyond maxImageBytes, before anything is drawn.
QSize checkedImageSize(const MetafileDocument& document, const Arguments& arguments);

// Draws the image, then writes the header and the pixels to the file descriptor; throws
// QuilloError when the pixels cannot be allocated or written.
void draw(const MetafileDocument& document, const Arguments& arguments, int output);
// Writes the header alone, for --size-only.
void writeSize(const MetafileDocument& document, const Arguments& arguments, int output);

} // namespace MetafilePixels
