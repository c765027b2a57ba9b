// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <QRect>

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
    const MetafileDocument& m_document;
};
