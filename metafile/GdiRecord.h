// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include "base/ByteCursor.h"
#include "metafile/GdiCanvas.h"

// One EMF or WMF record as the players hand it to their record handlers.
struct GdiRecord {
    quint32 type; // the EMF record type or WMF function
    // The whole record, type and size fields included: offsets in EMF records count from here.
    ByteCursor bytes;
    // At the first parameter, after the type and size fields.
    ByteCursor params;
};

// A record handler: false when the record does not hold together, which ends playback.
using GdiRecordHandler = bool (*)(GdiCanvas& canvas, const GdiRecord& record);

// Handlers that EMF and WMF records of the same form share.
namespace GdiRecords {

// A record of one value, which Read takes from the parameters and Apply hands to the canvas.
template <auto Read, auto Apply> bool applyValue(GdiCanvas& canvas, const GdiRecord& record) {
    ByteCursor r = record.params;
    const auto value = Read(r);
    if (!r.ok())
        return false;
    (canvas.*Apply)(value);
    return true;
}

// A record without parameters.
template <auto Apply> bool apply(GdiCanvas& canvas, const GdiRecord&) {
    (canvas.*Apply)();
    return true;
}

inline GdiCanvas::ColorRef readColor(ByteCursor& r) {
    return GdiCanvas::readColor(r);
}
inline qint16 readI16(ByteCursor& r) {
    return r.i16();
}
inline quint16 readU16(ByteCursor& r) {
    return r.u16();
}
inline quint32 readU32(ByteCursor& r) {
    return r.u32();
}

} // namespace GdiRecords
