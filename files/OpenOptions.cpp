// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/OpenOptions.h"

#include "document/CanvasDocument.h"

#include <QKeyEvent>

OpenOptions::OpenOptions(CanvasDocument* document, QObject* parent)
    : QObject(parent), m_document(document) {
    // Brings the document in line with the default at once, since the setters do nothing when the
    // value stays the same. The document must not be null.
    m_document->setProportional(m_keepProportions);
}

void OpenOptions::setAndAnnounce(auto& member, auto value) {
    if (member == value)
        return;
    // The order matters: the option and the document are both up to date before changed() goes
    // out, so a slot reading either sees the new state.
    member = value;
    m_document->setProportional(m_keepProportions);
    Q_EMIT changed();
}

void OpenOptions::setMode(Mode mode) {
    setAndAnnounce(m_mode, mode);
}

void OpenOptions::setCanvasBased(bool on) {
    setAndAnnounce(m_canvasBased, on);
}

void OpenOptions::setKeepProportions(bool on) {
    setAndAnnounce(m_keepProportions, on);
}

std::optional<bool> OpenOptions::automaticSize() const {
    switch (m_mode) {
    case Mode::AutoAtCanvasSize:
        return true;
    case Mode::AutoAtImageSize:
        return false;
    case Mode::Ask:
        break;
    }
    return std::nullopt;
}

OpenOptions::Request OpenOptions::request(bool atCanvasSize) const {
    // The second field is `stretch`, the reverse of canvas-based: with the default of true, a
    // picture is not stretched.
    return {atCanvasSize, !m_canvasBased};
}

OpenOptions::Request OpenOptions::dropRequest() const {
    // An automatic false (image size) still counts as a value; only Ask, which gives none, falls
    // back to the document's last open.
    return request(automaticSize().value_or(m_document->openedAtCanvasSize()));
}

InputDuringWork OpenOptions::inputDuringOpen(const QEvent& event, bool closesWindow, bool exitKey) {
    if (event.type() == QEvent::Close)
        return closesWindow ? InputDuringWork::CancelThenDeliver : InputDuringWork::DeliverAfter;
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease)
        return InputDuringWork::DeliverAfter;
    // The cast relies on the check above, which lets only key presses and releases through.
    const auto& key = static_cast<const QKeyEvent&>(event);
    // Only Esc without modifiers cancels; Shift+Esc, for one, is treated like other keys below.
    if (key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier)
        return event.type() == QEvent::KeyRelease ? InputDuringWork::Cancel : InputDuringWork::Drop;
    return exitKey ? InputDuringWork::CancelThenDeliver : InputDuringWork::DeliverAfter;
}
