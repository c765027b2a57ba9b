#pragma once

#include "base/ByteCursor.h"
#include "dib/DibDecoder.h"

#include <QColor>
#include <QImage>
#include <QRect>

class GdiCanvas;
class MetafileDocument;
class QPainter;

// Plays the records of an enhanced metafile onto a GdiCanvas. Every record's size and every
// count and offset in it is checked against the record before use; a record that does not hold
// together ends playback. Unknown records and comments are skipped; GDI+ records in comments are
// played by an EmfPlusPlayer, and the GDI records they replace are skipped.
class EmfPlayer {
public:
    explicit EmfPlayer(const MetafileDocument& document) : m_document(document) {}
    void play(QPainter& painter, const QRect& target);

private:
    template <typename Visit> void forEachRecord(Visit visit) const;
    bool playsEmfPlus() const;
    // false: the record is malformed and playback ends.
    bool playRecord(GdiCanvas& canvas, quint32 type, ByteCursor record);
    // A bitmap that the record points to by offset and size (offsets count from the record's
    // start, type and size fields included).
    QImage bitmapAt(ByteCursor record, quint32 offBmi, quint32 cbBmi, quint32 offBits,
                    quint32 cbBits, int options = 0, const DibDecoder::Source& source = {}) const;

    const MetafileDocument& m_document;
};
