// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include "base/ByteCursor.h"
#include "dib/DibDecoder.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QTransform>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QPainter;

// A GDI device context played onto a QPainter: the state and its save stack, the mapping from
// logical units to the output's pixels, the object table and the drawing calls that metafile
// records stand for. Geometry is mapped to output pixels here and drawn without anti-aliasing and
// with the painter's own transform set aside, so pens, hatches and pixel edges follow GDI.
class GdiCanvas {
public:
    // A COLORREF as a record gives it: 0x00bbggrr an RGB colour, 0x0100iiii an index into the
    // palette selected into the device, 0x02bbggrr the entry of that palette nearest to an RGB
    // colour (the colour itself while the default palette is selected). Palette colours are
    // resolved when drawn, through the palette selected then.
    struct ColorRef {
        quint32 value = 0;
        static constexpr ColorRef rgb(int red, int green, int blue) {
            return {quint32(red) | quint32(green) << 8 | quint32(blue) << 16};
        }
    };
    struct Pen {
        int style = 0; // PS_* including end cap and join bits
        double width = 0;
        ColorRef color;          // black
        QList<qreal> userDashes; // PS_USERSTYLE, in logical units
    };
    struct Brush {
        enum class Kind { Solid, Null, Hatch, Pattern };
        Kind kind = Kind::Solid;
        ColorRef color = ColorRef::rgb(255, 255, 255);
        int hatch = 0;
        QImage pattern;
        // A monochrome pattern keeps its bits (black 0, white 1): 0 paints in the text colour and
        // 1 in the background colour current when the brush is used.
        bool monochrome = false;
        // A LOGBRUSH: BS_SOLID, BS_NULL or BS_HATCHED with its HS_* index (0 .. 11); other
        // styles paint solid.
        static Brush fromStyle(quint32 style, ColorRef color, quint32 hatch);
    };
    struct Font {
        int height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
        bool italic = false, underline = false, strikeOut = false;
        int charset = 0;
        QString face;
    };
    // A logical palette. Copies share the entries, as a device shares the palette object selected
    // into it: entries set on the object show through the device.
    struct Palette {
        std::shared_ptr<QList<QRgb>> colors = std::make_shared<QList<QRgb>>();
        // Each entry's PALETTEENTRY flags (PC_RESERVED, PC_EXPLICIT, PC_NOCOLLAPSE).
        std::shared_ptr<QList<quint8>> flags = std::make_shared<QList<quint8>>();
        bool stock = false; // the default palette, which records cannot change
        // The 20 reserved colours of the system palette, selected until a record selects another.
        static Palette systemDefault();
    };
    // In the reference device's pixels (EMF) or logical units (WMF), like the clip records.
    struct Region {
        QRegion area;
    };
    using Object = std::variant<std::monostate, Pen, Brush, Font, Palette, Region>;

    // Readers of the structures EMF and WMF records share; nothing when the bytes run out.
    static ColorRef readColor(ByteCursor& r); // COLORREF
    // LOGFONT: 16-bit fields and an 8-bit face (WMF) or 32-bit fields and a UTF-16 face (EMF).
    static std::optional<Font> readFont(ByteCursor& r, bool wide);
    static std::optional<Palette> readPalette(ByteCursor& r); // LOGPALETTE
    // count PALETTEENTRY structures, their flags into flags if given; nothing when they do not
    // fit.
    static std::optional<QList<QRgb>> readPaletteEntries(ByteCursor& r, qint64 count,
                                                         QList<quint8>* flags = nullptr);

    // deviceToOutput maps the metafile's device pixels (EMF) or its window (WMF, with
    // fixedViewport) onto the target; the painter's own transform is applied on top.
    GdiCanvas(QPainter& painter, const QRect& target);
    ~GdiCanvas();
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    // For a player that draws onto the same output: the painter, the map from the reference
    // device's pixels to the painter's pixels, and the area in those pixels drawing stays in.
    QPainter& painter() { return m_painter; }
    const QTransform& deviceToOutput() const { return m_output; }
    const QRegion& outputArea() const { return m_baseClip; }
    // True once the records have spent the work a picture may cost (PlaybackLimits); the players
    // end playback there and keep what is drawn.
    bool exhausted() const { return m_exhausted; }

    // EMF: reference device pixels per millimetre and the device rectangle the frame covers.
    void setReferenceDevice(QSizeF pixelsPerMm, const QRectF& frameInDevicePixels);
    // WMF: the window set by the records is mapped onto the target; viewport records are ignored.
    void setWindowMappedToTarget(const QRectF& initialWindow);

    // State.
    void setMapMode(int mode);
    void setWindowOrg(QPointF org);
    void setWindowExt(QSizeF ext);
    void setViewportOrg(QPointF org);
    void setViewportExt(QSizeF ext);
    void offsetWindowOrg(QPointF d);
    void offsetViewportOrg(QPointF d);
    void scaleWindowExt(double xNum, double xDen, double yNum, double yDen);
    void scaleViewportExt(double xNum, double xDen, double yNum, double yDen);
    void setWorldTransform(const QTransform& t);
    void modifyWorldTransform(const QTransform& t, int mode);
    void setBkColor(ColorRef c) { m_state.bkColor = c; }
    ColorRef bkColor() const { return m_state.bkColor; }
    ColorRef textColor() const { return m_state.textColor; }
    void setBkMode(int mode) { m_state.bkMode = mode; }
    void setTextColor(ColorRef c) { m_state.textColor = c; }
    void setTextAlign(int align) { m_state.textAlign = align; }
    void setPolyFillMode(int mode) { m_state.polyFillMode = mode; }
    void setRop2(int rop) { m_state.rop2 = rop; }
    void setArcDirection(int dir) { m_state.arcDirection = dir; }
    void setTextCharExtra(int extra) { m_state.charExtra = extra; }
    void setBrushOrg(QPointF) {}
    // How shrinking bitmaps drops pixels: STRETCH_ANDSCANS, ORSCANS, DELETESCANS, HALFTONE.
    enum StretchMode { BlackOnWhite = 1, WhiteOnBlack = 2, ColorOnColor = 3, Halftone = 4 };
    void setStretchBltMode(int mode) { m_state.stretchMode = mode; }
    void saveDC();
    void restoreDC(int which);
    QPointF currentPosition() const { return m_state.current; }

    // Objects. EMF tables name the slot; WMF takes the lowest free one.
    void setTableSize(int size);
    void setObject(quint32 index, Object object);
    void addObject(Object object);
    void selectObject(quint32 index);
    void selectStockObject(quint32 id);
    // WHITE_BRUSH .. NULL_BRUSH and DC_BRUSH; nothing for other stock objects.
    static std::optional<Brush> stockBrush(quint32 id);
    void deleteObject(quint32 index);
    const Object* object(quint32 index) const;
    const Brush& brush() const { return *m_state.brush; }
    // The colour a COLORREF stands for with the palette now selected. An index beyond the
    // palette is black.
    QColor color(ColorRef ref) const;
    // Palette records: entries from start on, a new number of entries (new ones black). index
    // names a palette object (EMF); nothing names the palette selected into the device (WMF).
    void setPaletteEntries(std::optional<quint32> index, quint32 start, const QList<QRgb>& entries,
                           const QList<quint8>& flags = {});
    // The entries from start on of the palette selected into the device that are marked
    // PC_RESERVED take the colours given; the others keep theirs.
    void animatePalette(quint32 start, const QList<QRgb>& entries);
    // The colours of the palette selected into the device.
    const QList<QRgb>& paletteColors() const { return *m_state.palette.colors; }
    // What a bitmap's colour table holds for a record's colour usage: colours, or with
    // DIB_PAL_COLORS indexes into the palette selected now.
    DibDecoder::Source colorTableSource(quint32 usage) const {
        constexpr quint32 DIB_PAL_COLORS = 1;
        DibDecoder::Source source;
        if (usage == DIB_PAL_COLORS)
            source.paletteIndexes = &paletteColors();
        return source;
    }
    void resizePalette(std::optional<quint32> index, quint32 count);

    // Drawing, in logical coordinates.
    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void polyline(const QPolygonF& points);
    void polylineTo(const QPolygonF& points);
    void polyBezier(const QPolygonF& points);
    void polyBezierTo(const QPolygonF& points);
    void polygon(const QPolygonF& points);
    void polyPolygon(const std::vector<QPolygonF>& polygons);
    void polyPolyline(const std::vector<QPolygonF>& polylines);
    void rectangle(const QRectF& box);
    void roundRect(const QRectF& box, QSizeF corner);
    void ellipse(const QRectF& box);
    enum class ArcKind { Arc, ArcTo, Chord, Pie };
    void arc(ArcKind kind, const QRectF& box, QPointF start, QPointF end);
    void setPixel(QPointF p, ColorRef color);
    // Regions in reference device units (EMF) or logical units (WMF).
    void fillRegion(const QRegion& deviceRegion, const Brush& brush);
    void frameRegion(const QRegion& deviceRegion, const Brush& brush, QSizeF stroke);
    void invertRegion(const QRegion& deviceRegion);
    void paintRegion(const QRegion& deviceRegion) { fillRegion(deviceRegion, brush()); }
    // Points with PT_* types, from the current position.
    void polyDraw(const QPolygonF& points, const QByteArray& types);
    void patBlt(const QRectF& box, quint32 rop);
    void gradientRect(const QRectF& box, QColor from, QColor to, bool vertical);
    void gradientTriangle(const QPolygonF& triangle, const QColor colors[3]);

    // The faces text in the face is drawn with, best first: office faces are drawn with faces
    // of the same metrics, Symbol (mapped to Unicode) with one that has its letters and signs.
    static QStringList fontFamilies(const QString& face);
    // The face, weight, slant and lines of a font record; the size is set where it is drawn.
    static QFont qtFont(const Font& font);

    // Text: reference point (ignored with TA_UPDATECP), optional per-character advances. In the
    // advanced graphics mode the glyphs turn by the font's orientation, else by its escapement.
    void textOut(QPointF ref, const QString& text, const QList<qreal>& dx, quint32 options,
                 const QRectF& box, bool advancedMode = false);
    // 8-bit text in the selected font's character set; the advances, one a byte, are summed
    // for characters of more than one byte.
    void ansiTextOut(QPointF ref, const QByteArray& bytes, const QList<qreal>& dx, quint32 options,
                     const QRectF& box, bool advancedMode = false);

    // A bitmap a record carries, as DibDecoder reads it; nothing when it is an RLE bitmap that
    // claims far more pixels than its stream can describe (PlaybackLimits::MaxRlePixelsPerByte).
    QImage decodeBitmap(ByteCursor info, ByteCursor bits, int options = DibDecoder::Plain,
                        const DibDecoder::Source& source = {});
    QImage decodePackedBitmap(ByteCursor packed, const DibDecoder::Source& source = {});

    // Bitmaps: dest is a logical rectangle (width or height may be negative: mirrored), source
    // a rectangle of the bitmap's pixels (mirrored too where negative). Only the output pixels
    // that can change are computed, from the source pixels that land on them.
    void drawBitmap(const QRectF& dest, const QImage& image, const QRectF& source, quint32 rop);
    // The lines of a bitmap that SetDIBitsToDevice gives: count of them from first on.
    struct Scans {
        quint32 first = 0;
        quint32 count = 0;
    };
    // StretchDIBits and SetDIBitsToDevice, in EMF and WMF alike: the DIB of info and bits, its
    // colour table read as usage says, drawn from source (rows counted from its top) into dest.
    // With scans the bits hold only those lines, and a bitmap without any draws nothing.
    void drawDib(const QRectF& dest, ByteCursor info, ByteCursor bits, quint32 usage,
                 const QRectF& source, std::optional<Scans> scans, quint32 rop);
    // A blit whose source is the picture drawn so far: the pixels of the logical rectangle
    // source go to dest. Only an image being painted can be read back; other outputs get
    // nothing.
    void copyWithin(const QRectF& dest, const QRectF& source, quint32 rop);
    // The source's top-left, top-right and bottom-left corners land on the three logical points.
    void drawBitmap(const QPolygonF& corners, const QImage& image, const QRectF& source,
                    quint32 rop);
    // MaskBlt: the low three bytes of rop4 are the raster operation where the monochrome mask
    // is 1, the top byte where it is 0; maskOrigin is the mask's pixel for the source's origin.
    void maskedBitmap(const QRectF& dest, const QImage& image, const QRectF& source,
                      const QImage& mask, QPointF maskOrigin, quint32 rop4);
    // MaskBlt without a source bitmap: a white source of dest's size under the mask.
    void maskedBlank(const QRectF& dest, const QImage& mask, QPointF maskOrigin, quint32 rop4);
    // The image with alpha from a monochrome mask: opaque where the mask's bit is set (or, with
    // !whereSet, clear). The mask's pixel for image pixel (x, y) is (x, y) + shift; beyond the
    // mask the bit is clear.
    static QImage maskedImage(const QImage& image, const QImage& mask, QPointF shift,
                              bool whereSet);
    // The ternary raster operation code (the third byte of a ROP) on three pixels' bits.
    static quint32 ternaryRop(int code, quint32 pattern, quint32 source, quint32 destination);
    // Whether the result of a ternary raster operation code depends on the source.
    static bool ropUsesSource(int code);
    // An image with alpha (AlphaBlend, TransparentBlt, masked blits) drawn over the destination.
    void blendBitmap(const QRectF& dest, const QImage& image, const QRectF& source, double opacity);

    // Paths.
    void beginPath();
    void endPath() { m_inPath = false; }
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void flattenPath();
    void widenPath();
    void selectClipPath(int mode);

    // Clipping. Regions are in the reference device's pixels (EMF) or logical units (WMF).
    void intersectClipRect(const QRectF& box);
    void excludeClipRect(const QRectF& box);
    void selectClipRegion(const std::optional<QRegion>& deviceRegion, int mode);
    // WMF: the region object at index becomes the clip; anything else removes the clip.
    void selectClipObject(quint32 index);
    const Region* regionObject(quint32 index) const;
    void offsetClip(QPointF d);

private:
    // Whether text whose line (in placement's coordinates) reaches no further than reach
    // beyond it lands wholly outside the raster image drawn on.
    bool outsideRasterDevice(const QTransform& placement, const QRectF& line, double reach) const;
    // Draws text at the given advances from start, in the painter's coordinates.
    void drawSpacedText(const QFont& font, const QString& text, const QList<qreal>& advances,
                        QPointF start);

    struct State {
        int mapMode = 1;
        QPointF windowOrg, viewportOrg;
        QSizeF windowExt{1, 1}, viewportExt{1, 1};
        QTransform world;
        std::shared_ptr<const Pen> pen;
        std::shared_ptr<const Brush> brush;
        std::shared_ptr<const Font> font;
        Palette palette = Palette::systemDefault();
        ColorRef bkColor = ColorRef::rgb(255, 255, 255), textColor;
        int bkMode = 2, textAlign = 0, polyFillMode = 1, rop2 = 13, arcDirection = 1;
        int charExtra = 0;
        // Until a record sets a mode, shrinking picks pixels: the device a picture is played on
        // chooses its own mode, and picking keeps colour pictures true.
        int stretchMode = ColorOnColor;
        QPointF current;
        std::optional<QRegion> clip; // output pixels
    };

    QTransform pageTransform() const;
    void updateTransform();
    void applyClip();
    QRegion regionFromDevice(const QRegion& deviceRegion) const;
    // Source rectangle onto the output parallelogram of three logical corners, if not flat.
    std::optional<QTransform> placement(const QPolygonF& corners, const QRectF& source) const;
    // Combines the brush pattern, the source layer (output pixels over box, alpha 0 where it
    // does not cover; none for operations without a source) and the output's pixels as the
    // ternary raster operation says. False when the output's pixels cannot be read.
    bool rasterOp(QRect box, const QImage* source, int code);
    // Operations that read the output see white where nothing is drawn, as on a white page.
    // underWhite: the image's pixels within box composited over white.
    static QImage underWhite(const QImage& image, QRect box);
    // Runs a drawing in a composition mode that works on the output directly as it runs on
    // white: the visible output within reach (output pixels; all the drawing can change) is
    // composited over white first, and where the drawing left that white as it was, what lay
    // there comes back.
    template <typename Drawing> void onWhite(const QRectF& reach, Drawing drawing);
    // The output pixels drawing can change: the clip within the painter's device.
    QRect visibleArea() const;
    // The pixels of visibleArea() that a rectangle in output pixels covers; empty for one that
    // is not finite.
    QRect visibleBox(const QRectF& device) const;
    // The part of the source rectangle of image shrunk to size by the stretch mode's rule: the
    // pixels of part (within 0, 0 .. size) of the shrunk image.
    static QImage shrunk(const QImage& image, const QRect& source, QSize size, const QRect& part,
                         int mode);
    // The pixels of image within from (its own pixels) drawn through place with the ternary
    // raster operation code, at the opacity (for SRCCOPY only).
    void drawPlaced(const QImage& image, const QTransform& place, const QRectF& from, int code,
                    double opacity = 1);
    QPointF map(QPointF p) const;
    Palette* paletteObject(std::optional<quint32> index);
    QPainterPath mapPath(const QPainterPath& path) const;
    double scale() const;
    QPen qtPen() const;
    // where: the output pixels the brush fills (all of them when empty); a pattern larger than
    // the part of them that shows is cut to that part, so that a fill never costs more than it
    // draws.
    QBrush qtBrush(const Brush& brush, const QRectF& where = {}) const;
    bool nullPen() const;
    void setCompositionForRop2();
    // Fill and/or stroke a logical path, or add it to the open path.
    void draw(const QPainterPath& logical, bool fill, bool stroke);
    void fillDevice(const QPainterPath& device, const Brush& brush);
    void strokeDevice(const QPainterPath& device);
    void setClip(std::optional<QRegion> region);
    QRegion wholeRegion() const { return m_baseClip; }
    void combineClip(const QRegion& region, int mode);
    void spendClipWork(qint64 rects);

    QPainter& m_painter;
    QTransform m_output;    // metafile device (or window) -> output pixels
    QTransform m_transform; // logical -> output pixels
    QRegion m_baseClip;     // target in output pixels, within the painter's clip
    QSizeF m_pixelsPerMm{3.78, 3.78};
    std::optional<QRectF> m_targetWindow; // WMF: window mapped onto the target
    QRectF m_targetRect;                  // target in the painter's coordinates
    QTransform m_painterTransform;
    State m_state;
    std::vector<State> m_stack;
    qint64 m_savedClipRects = 0; // clip rectangles the saved states hold
    qint64 m_clipWork = 0;       // clip rectangles combined and applied so far
    bool m_exhausted = false;
    std::vector<Object> m_objects;
    size_t m_firstFree = 0; // no slot below is free
    QPainterPath m_path;    // output pixels
    bool m_inPath = false;
    qint64 m_shaded = 0;            // pixels of smooth shading computed so far
    qint64 m_unearnedRlePixels = 0; // of RLE bitmaps, beyond what their streams describe
};
