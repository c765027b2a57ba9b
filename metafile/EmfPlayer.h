// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <QRect>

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

    const MetafileDocument& m_document;
};
