// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowServices.h"

#include "magnifier/DesktopScreenSource.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <xcb/xcb.h>

#include <cstdlib>

// Serves each request from the running desktop: modal file dialogs, picture decoding, the tray,
// the screen and, through the X11 connection, the keyboard.
WindowServices::~WindowServices() = default;

QString WindowServices::runFileDialog(QFileDialog& dialog) {
    // value(0) yields an empty string, not an out-of-range access, should the list be empty.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

std::unique_ptr<Graphic> WindowServices::readPicture(const QString& path,
                                                     PictureFileCodec::Drawing drawing) {
    return PictureFileCodec::decode(path, drawing);
}

bool WindowServices::isSystemTrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

std::unique_ptr<ScreenSource> WindowServices::createScreenSource() {
    return std::make_unique<DesktopScreenSource>();
}

bool WindowServices::isKeyDown(quint32 scanCode) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || scanCode == 0 || scanCode > 255)
        return false;
    xcb_connection_t* connection = x11->connection();
    xcb_query_keymap_reply_t* keymap =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (!keymap)
        return false;
    // The key map is 32 bytes with one bit per key code, hence the limit of 255 above: code 38 is
    // bit 6 of byte 4.
    const bool down = keymap->keys[scanCode / 8] & (1u << (scanCode % 8));
    // The caller owns an xcb reply and releases it with free, after the bit is read.
    std::free(keymap);
    return down;
}
