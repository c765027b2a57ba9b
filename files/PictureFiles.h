// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/BitmapGraphic.h"
#include "files/codecs/PictureFileCodec.h"

#include <QString>

#include <functional>
#include <memory>

class CanvasDocument;
class FileListModel;

// Opening picture files into the document and saving what its canvas shows, as services with
// results: the caller shows the error text, everything else happens here. Reading, decoding and
// the pixel work of an open, and the encoding of a save, go through the runner (in the program a
// worker thread while the window keeps painting); the document, the file list and the file's
// name change only afterwards, on the calling thread, and only when the whole step succeeded.
class PictureFiles {
public:
    // Runs the work to its end; what the work throws, it throws. A cancellable run (an open) may
    // end early when the user cancels it and give back false: the work then goes on alone, and
    // owns everything it uses.
    using Runner = std::function<bool(std::function<void()> work, bool cancellable)>;
    // Reads a picture file as PictureFileCodec::decode does; called through the runner.
    using Reader = std::function<std::unique_ptr<Graphic>(const QString& path,
                                                          PictureFileCodec::Drawing drawing)>;

    enum class Format { Bmp, Jpeg };

    struct Result {
        QString error;          // what the user is told; empty when all went well
        bool cancelled = false; // the user cancelled it; nothing changed
        bool ok() const { return error.isEmpty() && !cancelled; }
    };

    // Without a runner the work runs on the calling thread; without a reader files are read by
    // PictureFileCodec.
    PictureFiles(CanvasDocument* document, FileListModel* fileList, Runner runner = {},
                 Reader reader = {});

    // Opens a file the user chose or handed over as the picture, names the document after it and
    // puts it on top of the file list. At canvas size, or stretched over the canvas, the picture
    // and the restore point become the canvas showing it; at its own size the picture keeps its
    // size. The choice of size stays the document's last open size even when the file cannot be
    // read or the open is cancelled; nothing else changes then.
    Result open(const QString& path, bool atCanvasSize, bool stretch);
    // Opens a file of the file list again, as open() does, leaving the list as it is.
    Result reopen(const QString& path, bool atCanvasSize, bool stretch);

    // A save writes the canvas as the save command kept it, the document's restore point. An
    // empty canvas cannot be saved: the error, before any file is asked for.
    Result checkSavable() const;
    // What a save will write, taken when the save command starts: the kept canvas, or the
    // reason it cannot be saved.
    struct PendingSave {
        Format format = Format::Bmp;
        BitmapGraphic canvas;
        Result check;
    };
    PendingSave prepareSave(Format format) const;
    // Writes the pending canvas into the file, whole or not at all (a file that was there stays
    // as it was on failure), names the document after it and puts it on top of the file list.
    Result save(const PendingSave& pending, const QString& path);
    // Both at once, for a file known in advance.
    Result save(const QString& path, Format format);

private:
    CanvasDocument* m_document;
    FileListModel* m_fileList;
    Runner m_run;
    Reader m_read;
};
