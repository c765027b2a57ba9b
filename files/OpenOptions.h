// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/InputDuringWork.h"

#include <QObject>

#include <optional>

class CanvasDocument;
class QEvent;

// How pictures are opened, as the user sets it in the open menu and with the LED, and the rules
// that follow from it: what the open command does, the size and fit a chosen file, a dropped
// file or a file-list row opens with, and what the user's input does while an open runs. The
// document's proportions follow the options; the menu's checks and the LED show them.
class OpenOptions : public QObject {
    Q_OBJECT
public:
    // What the open command does: open at once at canvas size or at image size, or ask with the
    // open menu.
    enum class Mode { AutoAtCanvasSize, AutoAtImageSize, Ask };

    explicit OpenOptions(CanvasDocument* document, QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    // Canvas-based: the picture is drawn at its own size from the top-left; image-based: it is
    // stretched over the canvas.
    bool isCanvasBased() const { return m_canvasBased; }
    void setCanvasBased(bool on);
    // Stretched or fitted pictures keep their proportions.
    bool keepsProportions() const { return m_keepProportions; }
    void setKeepProportions(bool on);

    // An open: at canvas size or at the picture's own size, and stretched over the canvas or not.
    struct Request {
        bool atCanvasSize = true;
        bool stretch = false;
        bool operator==(const Request&) const = default;
    };
    // The size the open command opens at without asking; none when it asks with the menu.
    std::optional<bool> automaticSize() const;
    // A file opened at the size the user chose, with the basis of the moment.
    Request request(bool atCanvasSize) const;
    // A dropped file: at the automatic mode's size, else at the last open's.
    Request dropRequest() const;
    // A file-list row opened again: at the size it was opened at, with the basis of the moment.
    Request reopenRequest(bool rowOpenedAtCanvasSize) const {
        return request(rowOpenedAtCanvasSize);
    }

    // What becomes of an input event while an open reads and prepares the picture: a close of
    // the window (closesWindow) and the exit command's key (exitKey) end the program at once,
    // Esc cancels the open at its release (its press is dropped, so that no release of Esc is
    // left to take back a stroke); everything else comes after the open, in its order.
    static InputDuringWork inputDuringOpen(const QEvent& event, bool closesWindow, bool exitKey);

Q_SIGNALS:
    void changed();

private:
    void setAndAnnounce(auto& member, auto value);

    CanvasDocument* m_document;
    Mode m_mode = Mode::Ask;
    bool m_canvasBased = true;
    bool m_keepProportions = false;
};
