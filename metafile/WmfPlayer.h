#pragma once

#include "base/ByteCursor.h"

#include <QRect>

class GdiCanvas;
class MetafileDocument;
class QPainter;

// Plays the records of a Windows metafile onto a GdiCanvas, the window the records set mapped
// onto the target. Record sizes and the counts inside records are checked before use; a record
// that does not hold together ends playback. Unknown records are skipped.
class WmfPlayer {
public:
    explicit WmfPlayer(const MetafileDocument& document) : m_document(document) {}
    void play(QPainter& painter, const QRect& target);

private:
    bool playRecord(GdiCanvas& canvas, quint16 function, quint32 words, ByteCursor params);

    const MetafileDocument& m_document;
};
