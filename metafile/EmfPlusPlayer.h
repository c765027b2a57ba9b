#pragma once

#include "metafile/ByteCursor.h"

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QTransform>
#include <array>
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
    struct Brush {
        QBrush fill;
        std::optional<QColor> background; // hatches paint their background first
    };
    struct Pen {
        QPen stroke;
        int unit = 0;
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
    };
    struct Image {
        QImage image;
    };
    using Object =
        std::variant<std::monostate, Brush, Pen, Path, Region, Font, StringFormat, Image>;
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
    static std::optional<Brush> readBrush(ByteCursor& r);
    std::optional<Pen> readPen(ByteCursor& r) const;
    static std::optional<Path> readPath(ByteCursor& r);
    const Brush* brushObject(quint32 id) const;
    const Pen* penObject(quint32 id) const;
    const Path* pathObject(quint32 id) const;
    const Region* regionObject(quint32 id) const;
    static std::optional<Region> readRegion(ByteCursor& r);
    static std::optional<Font> readFont(ByteCursor& r);
    static std::optional<Image> readImage(ByteCursor& r);
    static std::optional<StringFormat> readStringFormat(ByteCursor& r);
    static std::optional<Region> readRegionNode(ByteCursor& r, int depth, int& nodes);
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
    void fill(const QPainterPath& path, const Brush& brush);
    void stroke(const QPainterPath& path, const Pen& pen);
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
    void drawImageInto(const Image& image, const QRectF& source, const QPolygonF& corners);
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
