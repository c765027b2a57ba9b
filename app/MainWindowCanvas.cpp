// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's canvas handlers: effects, New, capture, undo and the clipboard.
#include "app/MainWindow.h"

#include "document/CanvasDocument.h"

#include "app/Application.h"
#include "app/CanvasClipboard.h"
#include "app/KeyBindings.h"
#include "base/ReleaseInBackground.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

void MainWindow::resetEffects() {
    m_document->resetEffects();
}

void MainWindow::showEffects() {
    const EffectSettings& effects = m_document->effects();
    m_invertBox->setChecked(effects.inverted);
    m_mirrorBox->setChecked(effects.mirrored);
    m_flipBox->setChecked(effects.flipped);
    m_brightnessSlider->setValue(effects.brightness);
    showBrightnessHint();
}

void MainWindow::showBrightnessHint() {
    m_brightnessSlider->setToolTip(
        QStringLiteral("밝기(") + QString::number(m_brightnessSlider->value()) +
        QStringLiteral("): ") + KeyBindings::shortcutText(m_commands.brightnessSlider));
}

void MainWindow::captureCanvas() {
    m_anchor = mapToGlobal(QPoint(0, 0));
    // While the overlay is hidden only the picture view shows the picture.
    m_document->captureCanvas(m_overlay->isVisible() ? CanvasDocument::Shown::Canvas
                                                     : CanvasDocument::Shown::FittedPicture);
}

void MainWindow::restorePicture() {
    m_document->restore();
}

void MainWindow::copyToClipboard() {
    m_document->discardPictureUnlessBitmap();
    CanvasClipboard(QGuiApplication::clipboard()).copy(m_document->picture().bitmap());
}

void MainWindow::pasteFromClipboard() {
    pastePicture(QGuiApplication::clipboard()->mimeData());
}

void MainWindow::pastePicture(const QMimeData* data) {
    try {
        m_document->discardPictureUnlessBitmap();
        // Read beside the window: a large picture from another program takes a while.
        const QImage image = CanvasClipboard::imageFrom(data);
        if (!image.isNull())
            m_document->setPicture(image);
    } catch (...) {
        // Whatever the data holds, a failed paste leaves the picture as it is.
    }
}
