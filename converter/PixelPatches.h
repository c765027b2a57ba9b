// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/MemoryBudget.h"
#include "converter/PixelAreaRecorder.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

class MetafileDocument;

// How a vector output takes the areas that need pixels (PixelAreaRecorder) from images of the
// picture: in patches, each drawn by one play of the picture into an image of its bounds alone,
// so that the cost follows the areas rather than the picture's size. A patch is split where its
// bounds would hold many pixels beyond its areas, and always beyond MaxPatchPixels, so that
// memory stays bounded whatever the areas; the number of patches (plays) is bounded too.
namespace PixelPatches {

// The most pixels a patch's image holds (32 MB). Drawing a raster operation over it holds a few
// images of its size more.
inline constexpr qint64 MaxPatchPixels = qint64(1) << 23;
// Past these, the pixels a patch draws beyond its areas cost less than another play.
inline constexpr qint64 SparePixelsPerPlay = qint64(1) << 20;
inline constexpr int MaxPatches = 16;
// For an output that cannot clip: each patch is cut into at most this many rectangles, which
// cover its areas with few pixels beyond them (those show the picture's pixels in place of its
// vectors).
inline constexpr int MaxPieces = 64;
// A piece as small as this is not cut further, however little of it the areas fill.
inline constexpr qint64 SmallPiecePixels = 128 * 128;
// A patch is drawn in bands of rows on up to this many threads at once, each band of at least
// MinBandPixels: the bands' images are one image, so the output sees no seams. Each band plays
// the whole picture: the patches' bands play it at most MaxBandPlays times in all (or once per
// patch, when more patches keep each within MaxPatchPixels).
inline constexpr int MaxBandThreads = 4;
inline constexpr qint64 MinBandPixels = qint64(1) << 18;
inline constexpr int MaxBandPlays = 32;
// What drawing a patch takes per pixel of the patches held at once: the images drawn and
// those raster operations draw through.
inline constexpr qint64 BytesPerPatchPixel = 16;

// Brush patterns of 8 to 64 pixels repeat from the image's corner: patches and their bands
// start at multiples of this, so that theirs line up as in one image of the whole picture.
inline constexpr int PatternAlignment = 64;

struct Patch {
    QRect bounds;  // the image to draw: round areas, its corner at multiples of PatternAlignment
    QRegion areas; // what of it needs pixels
};

// The patches that together hold areas, none overlapping another: at most MaxPatches, or as
// many as keep each within MaxPatchPixels.
QList<Patch> patches(const QRegion& areas);

// Rectangles that together cover areas, none overlapping another: a rectangle covered by the
// areas at least half, or a small one, is not cut further.
QList<QRect> pieces(const QRegion& areas);

// Finds where an output needs pixels and draws its patches, in turn, on threads of its own
// (kept from one renderer to the next) while the caller plays the picture's vectors onto the
// output. The patches drawn and not yet
// done with hold at most MaxPatchPixels together (one larger patch alone), so that drawing
// ahead costs no more memory than the largest patch.
class Renderer {
public:
    // What becomes of a patch's pixels on the renderer's thread, when the output takes them as
    // markup of its own (an SVG's image elements).
    using Encoder = std::function<QByteArray(const Patch&, const QImage&)>;

    // The output's size and resolution are read here; output is not used after. With memory,
    // the patches are drawn once what they take of it (BytesPerPatchPixel) is free, and it is
    // given back when the renderer is destroyed.
    Renderer(const MetafileDocument& document, const QPaintDevice& output, QSize size,
             bool clipsItself, MemoryBudget* memory = nullptr, Encoder encoder = {});
    // Waits for the patch being drawn, if any, and draws no more.
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    struct Drawn {
        Patch patch;
        QImage pixels;     // the patch's bounds at the output's size, on white; or
        QByteArray markup; // what the encoder made of them
    };
    // The next patch drawn, waiting for it; nothing after the last. The patch before it is
    // done with. Rethrows what drawing threw.
    std::optional<Drawn> next();

private:
    void run();
    QImage draw(const QRect& bounds, int mostBands) const;

    const MetafileDocument& m_document;
    PixelAreaRecorder m_recorder;
    const QSize m_size;
    const Encoder m_encoder;
    MemoryBudget* const m_memory;
    MemoryBudget::Reservation m_reserved; // by the thread, given back by the destructor
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Drawn> m_ready;
    qint64 m_heldPixels = 0;  // of the patches drawn and not yet done with
    qint64 m_givenPixels = 0; // of the patch the caller has
    bool m_finished = false;
    bool m_stopping = false;
    bool m_ended = false; // run has returned
    std::exception_ptr m_error;
};

} // namespace PixelPatches
