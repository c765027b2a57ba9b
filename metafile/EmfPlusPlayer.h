// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include "base/ByteCursor.h"
#include "metafile/PlaybackLimits.h"

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QTransform>
#include <array>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QPainter;

// Plays the GDI+ records that an enhanced metafile carries in its comments onto a painter.
// Coordinates go from world units through the world and page transforms to the reference
// device's pixels, which deviceToOutput maps onto the painter's pixels. Every record and object is
// checked against its bytes before use: a record that does not hold together is left out.
class EmfPlusPlayer {
public:
    // clipArea: the output area nothing may be drawn outside of, in the painter's pixels.
    EmfPlusPlayer(QPainter& painter, const QTransform& deviceToOutput, const QRegion& clipArea);

    // Whether a comment record's data (identifier included) holds GDI+ records.
    static bool isEmfPlusComment(ByteCursor commentData);
    // Whether every drawing record and object in the comment is one this player draws. A file
    // with a GDI fallback plays the fallback when its GDI+ stream needs what is not drawn here.
    // continuedObject carries the object (kind and id) continued from one comment to the next,
    // -1 for none.
    static bool drawsAllOf(ByteCursor commentData, int& continuedObject);

    // Plays the GDI+ records of one comment (its data, identifier included).
    void playComment(ByteCursor commentData);

    // Whether the GDI records that follow are replaced by the GDI+ stream: true once a header
    // has been played, except after a GetDC record until the next GDI+ record.
    bool replacesGdi() const { return m_headerSeen && !m_deviceContextOpen; }

private:
    struct Record {
        quint16 type = 0;
        quint16 flags = 0;
        ByteCursor data;
    };
    // A brush whose colour runs from its boundary's colours to a centre colour: Qt has no such
    // gradient, so each fill computes its pixels.
    struct PathGradient {
        QPolygonF boundary; // closed, in brush space
        QPointF centre;
        QColor centreColour;
        QList<QColor> surround; // one per boundary point; the last one repeats
        // The centre colour's share (or with presets, the colour itself) at a position from the
        // boundary (0) to the centre (1).
        QList<QPair<double, double>> factors;
        QGradientStops presets;
        double focus = 0; // the share of the way to the boundary that has the centre colour
        QTransform transform;
    };
    struct Brush {
        QBrush fill;
        std::optional<QColor> background; // hatches paint their background first
        std::shared_ptr<const PathGradient> pathGradient;
        bool clampTexture = false; // the texture is drawn once, not tiled
    };
    // A shape drawn at one end of a line, sized in pen widths: an arrow whose tip is the end
    // point, a square, disc or diamond centred on it, or a path whose y axis runs along the
    // line out of its end.
    struct EndCap {
        enum class Shape { Arrow, Square, Disc, Diamond, Path };
        Shape shape = Shape::Arrow;
        double width = 0, height = 0, middleInset = 0;
        double baseInset = 0; // how far short of its end the line stops, in pen widths
        bool filled = true;
        QPainterPath path;
    };
    struct Pen {
        QPen stroke; // its width aside
        double width = 0;
        int unit = 0;
        std::optional<EndCap> startCap, endCap;
        int dashCap = 0; // at the ends of each dash inside the line: flat, round (2), triangle (3)
        bool inset = false; // closed figures: the stroke lies inside them
        // Stripes across the width, as pairs of positions from 0 (one side) to 1 (the other).
        QList<double> compound;
    };
    struct Path {
        QPainterPath path;
    };
    struct Region {
        QPainterPath area;
        bool infinite = false;
    };
    struct Font {
        QFont font; // size aside
        double emSize = 0;
        int unit = 0;
    };
    struct StringFormat {
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
        bool wrap = true;
        bool clip = true;                        // text stays inside its layout box
        bool wholeLines = false;                 // only lines that fit the box whole are shown
        Qt::TextElideMode elide = Qt::ElideNone; // how an unwrapped line too long is cut
    };
    struct Image {
        QImage image;
        // An embedded EMF or WMF, played where it is drawn; its frame (EMF), placeable box or
        // window (WMF) is what the drawing records' source rectangles count in.
        std::shared_ptr<const QByteArray> metafile;
        QRectF bounds;
    };
    struct ImageAttributes {
        int wrap = 4; // clamp
        QColor clampColour = Qt::transparent;
    };
    using Object = std::variant<std::monostate, Brush, Pen, Path, Region, Font, StringFormat, Image,
                                ImageAttributes>;
    using Handler = bool (EmfPlusPlayer::*)(const Record&);

    struct State {
        QTransform world;
        int pageUnit = 1;
        double pageScale = 1;
        // Transforms and clip of the enclosing containers: the world transform is relative to
        // the innermost one, and a reset clip returns to its clip.
        QTransform containerBase;
        std::optional<QPainterPath> clip, containerClip; // output pixels; nothing: no clip
        bool antialias = false;
        bool textAntialias = true;
        bool sourceCopy = false;  // compositing replaces the destination, alpha included
        bool smoothImages = true; // images are interpolated, not sampled nearest
    };
    struct SavedState {
        quint32 id = 0;
        State state;
    };

    static Handler handlerFor(quint16 type);
    void playRecord(const Record& record);

    // Objects.
    bool defineObject(const Record& record);
    void storeObject(quint32 id, int kind, ByteCursor data);
    // The start of a brush object, read once for playing it and for drawsAllOf: its type.
    static quint32 readBrushType(ByteCursor& r);
    static bool drawableBrushType(quint32 type);
    // imagePixels: how many pixels a texture or image may still have (MaxHeldImagePixels).
    static std::optional<Brush> readBrush(ByteCursor& r, qint64 imagePixels);
    static std::optional<Brush> readPathGradient(ByteCursor& r);
    static std::optional<Brush> readTexture(ByteCursor& r, qint64 imagePixels);
    std::optional<Pen> readPen(ByteCursor& r, qint64 imagePixels) const;
    static std::optional<Path> readPath(ByteCursor& r);
    const Brush* brushObject(quint32 id) const;
    const Pen* penObject(quint32 id) const;
    const Path* pathObject(quint32 id) const;
    const Region* regionObject(quint32 id) const;
    // budget: what combining the region's areas may still cost (MaxCombineWorkTotal).
    static std::optional<Region> readRegion(ByteCursor& r, qint64& budget);
    static std::optional<Font> readFont(ByteCursor& r);
    // The start of an image object, read once for playing it and for drawsAllOf: its type, then
    // a metafile's type or a bitmap's size, stride, pixel format and kind (1: a compressed file).
    struct ImageHeader {
        quint32 type = 0;
        quint32 metafileType = 0;
        qint32 width = 0, height = 0, stride = 0;
        quint32 format = 0, bitmapType = 0;

        // An image of a kind this player draws.
        bool drawable() const;
    };
    static ImageHeader readImageHeader(ByteCursor& r);
    static std::optional<Image> readImage(ByteCursor& r, qint64 imagePixels);
    // The pixels of images and textures the object table holds, leaving out slot except.
    qint64 heldImagePixels(quint32 except) const;
    static std::optional<QImage> readBitmapPixels(ByteCursor& r, quint32 format, int width,
                                                  int height, qint32 stride);
    static std::optional<EndCap> readCustomCap(ByteCursor r);
    static std::optional<StringFormat> readStringFormat(ByteCursor& r);
    static std::optional<Region> readRegionNode(ByteCursor& r, int depth, int& nodes,
                                                qint64& budget);
    // A brush named by a drawing record: an ARGB colour when the record says so, else an object.
    std::optional<Brush> recordBrush(quint16 flags, quint32 value) const;

    // Geometry read from drawing records.
    static bool readRects(ByteCursor& r, quint32 count, bool compressed, QList<QRectF>& out);
    static bool readPoints(ByteCursor& r, quint32 count, quint16 flags, QPolygonF& out);
    static bool readRect(ByteCursor& r, bool compressed, QRectF& out);

    // Drawing, in world coordinates.
    QTransform worldToOutput() const;
    // Device pixels in one unit, across or (vertical) down.
    double unitToDevice(int unit, bool vertical = false) const;
    void preparePainter();
    // Counts path elements rasterised, drawn or as the clip; false once the picture has spent
    // its budget (MaxPathWork).
    bool spendPathWork(qint64 elements);
    void fill(const QPainterPath& path, const Brush& brush);
    // Pixels of a path gradient over the output area that path covers, to fill it with.
    void fillPathGradient(const QPainterPath& outputPath, const PathGradient& gradient);
    void stroke(const QPainterPath& path, const Pen& pen);
    // Strokes a path where Qt's pens alone do not draw it: with caps on its dashes, inset in
    // closed figures, or in stripes.
    void strokeInParts(const QPainterPath& path, const Pen& pen, const QPen& q);
    // The dashes of a pen along polylines (each closed or not) with their caps; budget: how
    // many dashes may still be drawn one by one.
    void drawDashes(const QList<QPair<QPolygonF, bool>>& lines, const Pen& pen, const QPen& q,
                    double& budget);
    void drawEndCaps(const QPainterPath& path, const Pen& pen, double width);
    void setClip(const QPainterPath& worldShape, int combineMode);

    // Record handlers.
    bool header(const Record& record);
    bool endOfFile(const Record& record);
    bool getDC(const Record& record);
    bool clear(const Record& record);
    bool fillRects(const Record& record);
    bool drawRects(const Record& record);
    bool fillPolygon(const Record& record);
    bool drawLines(const Record& record);
    bool fillEllipse(const Record& record);
    bool drawEllipse(const Record& record);
    bool fillPie(const Record& record);
    bool drawPieOrArc(const Record& record);
    bool fillPath(const Record& record);
    bool drawPath(const Record& record);
    bool drawBeziers(const Record& record);
    bool fillClosedCurve(const Record& record);
    bool drawCurve(const Record& record);
    bool offsetClip(const Record& record);
    bool drawString(const Record& record);
    bool drawImage(const Record& record);
    void drawImageInto(const Image& image, const QRectF& source, const QPolygonF& corners,
                       const ImageAttributes& attributes);
    // The output pixels that drawing may change, within outputBounds: the clip's and the output
    // area's bounding box.
    QRect visibleOutput(const QRectF& outputBounds) const;
    // Draws part of an image (in its pixels) through the painter's transform, sampling only the
    // pixels that land in visible; an image drawn far smaller than it is shrinks first.
    void drawImagePart(const QImage& image, const QRectF& part, const QRect& visible);
    // An embedded metafile played at the place its source rectangle takes at corners.
    void drawMetafileInto(const Image& image, const QRectF& source, const QPolygonF& corners);
    static QTransform sourceToWorld(const QRectF& source, const QPolygonF& corners);
    bool drawDriverString(const Record& record);
    // The font at a whole number of output pixels and its pixels' size in world units; nothing
    // when the text would be too small to see.
    std::optional<std::pair<QFont, double>> outputFont(const Font& font) const;
    bool acceptHint(const Record& record);
    bool setCompositingMode(const Record& record);
    bool setInterpolationMode(const Record& record);
    bool setAntiAliasMode(const Record& record);
    bool setTextRenderingHint(const Record& record);
    bool save(const Record& record);
    bool restore(const Record& record);
    bool beginContainer(const Record& record);
    bool beginContainerNoParams(const Record& record);
    bool setWorldTransform(const Record& record);
    bool resetWorldTransform(const Record& record);
    bool multiplyWorldTransform(const Record& record);
    bool translateWorldTransform(const Record& record);
    bool scaleWorldTransform(const Record& record);
    bool rotateWorldTransform(const Record& record);
    bool setPageTransform(const Record& record);
    bool resetClip(const Record& record);
    bool setClipRect(const Record& record);
    bool setClipPath(const Record& record);
    bool setClipRegion(const Record& record);
    bool fillRegion(const Record& record);

    void applyToWorld(const QTransform& t, quint16 flags);

    static constexpr int TableSize = 64;

    QPainter& m_painter;
    QTransform m_deviceToOutput;
    QRegion m_clipArea;
    qint64 m_imagePixelBudget = 0; // MaxHeldImagePixels, less for embedded pictures
    qint64 m_combineBudget = PlaybackLimits::MaxCombineWorkTotal;
    qint64 m_gradientVisits = 0; // computed so far (MaxGradientVisitsTotal)
    qint64 m_pathWork = 0;       // path elements rasterised so far
    double m_dashesDrawn = 0;    // one by one, so far (MaxDashesDrawnTotal)
    double m_dashes = 0;         // in all, so far (MaxDashesTotal)
    QSizeF m_dpi{96, 96};
    State m_state;
    std::vector<SavedState> m_saved;
    std::array<Object, TableSize> m_objects;
    // An object arriving in several records: its id and kind, the size it announced, the bytes so
    // far.
    struct PendingObject {
        quint32 id = 0;
        int kind = 0;
        quint32 total = 0;
        QByteArray bytes;
    };
    std::optional<PendingObject> m_pending;
    bool m_headerSeen = false;
    bool m_deviceContextOpen = false;
    bool m_ended = false;
};
