// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <QtGlobal>

// Every limit that keeps a hostile or damaged metafile from costing the player unbounded time or
// memory, or from overflowing Qt's integer geometry. Real pictures stay far below each of them;
// beyond one, the player cuts the work short and draws what it has. The file itself is capped by
// PictureLimits::MaxMetafileBytes before it is read.
namespace PlaybackLimits {

// --- The file and its header --------------------------------------------------------------------

// A natural width or height beyond this is a damaged header, not a picture; below it a picture of
// any size opens, and only drawing it at its natural size needs it within PictureLimits.
inline constexpr int MaxNaturalDimension = 1 << 24;
// A part of a picture is drawn by drawing the whole picture clipped to it; that whole is at most
// this many pixels a side, so that a tiny part asked for at a huge scale cannot overflow Qt's
// integer geometry.
inline constexpr int MaxTargetSide = 1 << 24;

// --- Device state shared by EMF, WMF and GDI+ ---------------------------------------------------

// Saved states (SaveDC, GDI+ Save and BeginContainer): each holds a copy of the device state.
inline constexpr int MaxSavedStates = 1024;
// Their clip regions hold at most this many rectangles in all (16 bytes each, 4 MB); a save beyond
// is left out.
inline constexpr qint64 MaxSavedClipRects = qint64(1) << 18;
// Two clip regions whose rectangle counts multiply beyond this are combined only over the output,
// so that repeated combinations cannot grow the clip beyond what the output can show.
inline constexpr qint64 MaxClipRects = 4096;
// Combining and applying clip regions costs time for each of their rectangles; once a picture
// has spent this many, playback ends with what is drawn.
inline constexpr qint64 MaxClipWork = qint64(1) << 26;
// Qt sets aside a span for each rectangle of a clip region on each of its rows (16 bytes each);
// a clip beyond this many (256 MB of address space) ends playback.
inline constexpr qint64 MaxClipRegionSpans = qint64(1) << 24;
// Coordinates and pen widths are clamped here, so that Qt's painting and its conversions to int
// stay exact and finite.
inline constexpr double MaxCoordinate = 1.0e7;
// Fonts are drawn at most this many pixels high: glyphs are rasterised at their size.
inline constexpr double MaxFontPixels = 4096;
// Region rectangles are held within this, so that QRect's width and height cannot overflow.
inline constexpr double MaxRegionRectCoordinate = 1 << 26;
// Two areas with more path elements than this combine as their bounding boxes, so that a file
// cannot make each clip or region combination slower than the last.
inline constexpr int MaxCombinedPathElements = 50000;
// The path being built holds at most this many elements (about 24 MB): widening or flattening
// it, which multiply its elements and which a file can repeat, is left out beyond.
inline constexpr qint64 MaxPathElements = qint64(1) << 20;
// A pen's dash pattern keeps this many entries; the rest are left out.
inline constexpr quint32 MaxDashes = 64;

// --- EMF and WMF records ------------------------------------------------------------------------

// GDI objects in the object table; a header asking for more gets this many.
inline constexpr int MaxObjects = 65536;
// The most entries a LOGPALETTE can count.
inline constexpr quint32 MaxPaletteEntries = 0xffff;
// Smooth shading is computed at most at this many pixels a triangle and scaled up beyond; once a
// picture has shaded MaxShadeTotal pixels, further triangles are filled flat.
inline constexpr qint64 MaxShadePixels = qint64(1) << 20;
inline constexpr qint64 MaxShadeTotal = qint64(1) << 25;
// A region's frame is at most this many pixels wide and high.
inline constexpr int MaxFramePixels = 4096;
// Two bytes of an RLE stream describe at most 255 pixels, but its end-of-line, delta and
// end-of-bitmap escapes skip any number: a few bytes can claim a bitmap of the largest size.
// The RLE bitmaps of a picture claim at most MaxRlePixelsPerByte pixels for each byte of their
// streams, and MaxUnearnedRlePixels more in all; beyond, they are not decoded (and not drawn).
inline constexpr qint64 MaxRlePixelsPerByte = 128, MaxUnearnedRlePixels = qint64(1) << 22;

// --- GDI+ records in EMF comments ---------------------------------------------------------------

// One object, gathered from its continued parts.
inline constexpr qint64 MaxObjectBytes = qint64(32) << 20;
inline constexpr quint32 MaxPathPoints = 1u << 20;
inline constexpr quint32 MaxGradientStops = 4096;
inline constexpr quint32 MaxCompoundPositions = 64;
// A path object or clip is rasterised each time a record draws it, so a few bytes may ask for
// any number of elements: a picture rasterises at most MaxPathWork elements, and PathWorkPerByte
// more for each byte of its GDI+ records. Beyond, clips stand in by their bounding boxes and
// paths of many elements are left out.
inline constexpr qint64 MaxPathWork = qint64(1) << 24;
inline constexpr qint64 PathWorkPerByte = 16;
// A pen's dashes are drawn one by one up to this many; beyond, Qt's own dashing draws them.
// A picture draws at most MaxDashesDrawnTotal dashes one by one, whatever its records ask, and
// MaxDashesTotal in all; beyond, dashed lines are drawn as their average, solid and lighter.
inline constexpr double MaxDashesDrawn = 1 << 12;
inline constexpr double MaxDashesDrawnTotal = 1 << 16;
inline constexpr double MaxDashesTotal = 1 << 17;
// Regions are trees of combinations: this deep and this many nodes at most.
inline constexpr int MaxRegionDepth = 64, MaxRegionNodes = 4096;
// Combining two areas costs CombinedElementWork an element, and the product of the elements of
// the figures that meet (every stripe of a comb crossing every stripe of another): one
// combination may cost MaxCombinedWork (a tenth of a second at worst) and a picture's
// combinations MaxCombineWorkTotal in all; beyond, areas combine as their bounding boxes. Areas
// of more than MaxCombinedFigurePairs pairs of figures are not weighed but combine as boxes.
inline constexpr qint64 CombinedElementWork = 8;
inline constexpr qint64 MaxCombinedWork = qint64(1) << 18;
inline constexpr qint64 MaxCombineWorkTotal = qint64(1) << 20;
inline constexpr qint64 MaxCombinedFigurePairs = qint64(1) << 22;
inline constexpr quint32 MaxTextLength = 1u << 16;
inline constexpr quint32 MaxGlyphs = 1u << 16;
// The images and textures that the objects of a picture hold at once have at most this many
// pixels in all (32 MB), whatever their headers claim: an image beyond what is left is decoded
// smaller where its format can be, else left out. A picture embedded in another has half its
// host's.
inline constexpr qint64 MaxHeldImagePixels = qint64(1) << 23;
// A texture tiled with its mirror images is at most this many pixels, smoothed down beyond;
// images drawn much smaller than they are first shrink to about the pixels they cover.
inline constexpr qint64 MaxTilePixels = qint64(1) << 22;
// A path gradient is computed at most at MaxGradientPixels pixels, and at fewer where each pixel
// weighs many boundary edges (MaxGradientVisits pixel-edge visits in all), then stretched; its
// boundary has at most MaxBoundaryPoints points and colours. A picture of 1024 x 1024 pixels
// gets its gradients at full resolution.
inline constexpr qint64 MaxGradientPixels = qint64(1) << 20;
inline constexpr qint64 MaxGradientVisits = qint64(1) << 22;
// Once a picture has computed MaxGradientVisitsTotal visits, each further path gradient is
// computed at CoarseGradientPixels at most: many fills of a gradient over the whole picture
// cost as few.
inline constexpr qint64 MaxGradientVisitsTotal = qint64(1) << 25;
inline constexpr qint64 CoarseGradientPixels = qint64(1) << 12;
inline constexpr quint32 MaxBoundaryPoints = 1u << 16;
// Embedded metafiles play inside each other at most this deep, and a picture plays at most this
// many of them in all (one drawn over and over, drawing its own over and over, would multiply).
inline constexpr int MaxMetafileDepth = 2;
inline constexpr int MaxMetafilePlays = 256;
// Embedded metafiles of at most EmbeddedBytesPerByte bytes for each byte of the picture's own
// GDI+ records, and MinEmbeddedBytes besides, are played: a small one drawn over and over would
// make the picture cost as a much larger file.
inline constexpr qint64 EmbeddedBytesPerByte = 2;
inline constexpr qint64 MinEmbeddedBytes = qint64(64) << 10;
// An embedded WMF cut short by at most this many bytes is padded with zeros and played; writers
// leave out about its placeable header.
inline constexpr qint64 MaxMissingEmbeddedBytes = 4096;
// Qt caches the pixels of glyphs that are small on average through the transform: text drawn
// smaller than CachedGlyphPixels and stretched beyond MaxStretchedGlyphPixels along some axis
// would fill that cache with enormous glyphs, and is left out.
inline constexpr double CachedGlyphPixels = 64, MaxStretchedGlyphPixels = 1024;

} // namespace PlaybackLimits
