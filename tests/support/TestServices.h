// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/WindowServices.h"
#include "magnifier/ScreenSource.h"

#include <QFileDialog>

#include <functional>
#include <memory>

// Stands in for the desktop where a test says so, and passes on to it elsewhere.
class TestServices : public WindowServices {
public:
    // Answers file dialogs; unset, every dialog is cancelled without being shown.
    std::function<QString(QFileDialog&)> fileDialog;
    // Says whether a notification area is there; unset, the desktop tells.
    std::function<bool()> trayAvailable;
    // The screen the window is given; unset, the desktop's.
    std::unique_ptr<ScreenSource> screen;
    // Says whether a key is down on the keyboard; unset, none is.
    std::function<bool(quint32 scanCode)> keyDown;
    // Reads picture files (on the worker thread); unset, the codecs do.
    std::function<std::unique_ptr<Graphic>(const QString& path)> pictureReader;

    QString runFileDialog(QFileDialog& dialog) override {
        return fileDialog ? fileDialog(dialog) : QString();
    }
    std::unique_ptr<Graphic> readPicture(const QString& path,
                                         PictureFileCodec::Drawing drawing) override {
        return pictureReader ? pictureReader(path) : WindowServices::readPicture(path, drawing);
    }
    bool isSystemTrayAvailable() override {
        return trayAvailable ? trayAvailable() : WindowServices::isSystemTrayAvailable();
    }
    std::unique_ptr<ScreenSource> createScreenSource() override {
        return screen ? std::move(screen) : WindowServices::createScreenSource();
    }
    bool isKeyDown(quint32 scanCode) override { return keyDown && keyDown(scanCode); }
};
