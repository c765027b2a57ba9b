// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "files/codecs/PictureFileCodec.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class QFileDialog;
class ScreenSource;

// What the main window takes from the desktop, in one place, so that another implementation (a
// test's) can stand in for it.
class WindowServices {
public:
    virtual ~WindowServices();

    // Runs a file dialog: the chosen path, or an empty string when it was cancelled.
    virtual QString runFileDialog(QFileDialog& dialog);
    // Reads a picture file as PictureFileCodec::decode does. Called on a worker thread.
    virtual std::unique_ptr<Graphic> readPicture(const QString& path,
                                                 PictureFileCodec::Drawing drawing);
    // Whether a notification area is there to take the tray icon.
    virtual bool isSystemTrayAvailable();
    // The screen the magnifier shows and the cursor moves on.
    virtual std::unique_ptr<ScreenSource> createScreenSource();
    // Whether the key with this native scan code is down on the keyboard right now. X11 repeats
    // a held key as release and press pairs that the toolkit does not always mark as repeats;
    // the server's own key state tells them from the real release. False where no such state
    // can be read (the platform then marks every repeat itself).
    virtual bool isKeyDown(quint32 scanCode);
};
