// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's canvas handlers: effects, New, capture, undo and the clipboard.
#include "app/MainWindow.h"

#include "document/CanvasDocument.h"

#include "app/Application.h"
#include "app/CanvasClipboard.h"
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
    // Each control whose state really changes runs its own handler here.
    m_invertBox->setChecked(false);
    m_mirrorBox->setChecked(false);
    m_flipBox->setChecked(false);
    m_brightnessSlider->setValue(100);
    // Brightness always renders, so a reset always leaves a bitmap in the picture.
    m_document->setBrightness(m_brightnessSlider->value());
}

void MainWindow::showEffects() {
    // The controls follow the document without running their handlers, which would render again.
    const EffectSettings& effects = m_document->effects();
    const std::pair<QCheckBox*, bool> switches[] = {{m_invertBox, effects.inverted},
                                                    {m_mirrorBox, effects.mirrored},
                                                    {m_flipBox, effects.flipped}};
    for (const auto& [box, on] : switches) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    {
        const QSignalBlocker quiet(m_brightnessSlider);
        m_brightnessSlider->setValue(effects.brightness);
    }
    showBrightnessHint();
}

void MainWindow::showBrightnessHint() {
    m_brightnessSlider->setToolTip(
        QStringLiteral("밝기(") + QString::number(m_brightnessSlider->value()) +
        QStringLiteral("): ") + KeyBindings::shortcutText("brightnessSliderAction"));
}

void MainWindow::newPicture() {
    m_document->setOpenedAtCanvasSize(true);
    resetEffects();
    m_document->picture().clear();
    m_document->setFileName(CanvasDocument::UntitledName);
}

void MainWindow::captureCanvas() {
    m_anchor = mapToGlobal(QPoint(0, 0));
    // The restore point the capture replaces may be picture-sized.
    QImage replaced = m_document->restorePoint();
    // What the canvas shows: the document's canvas, or its fitted picture while the canvas
    // overlay is hidden and only the picture view shows.
    m_document->keepCaptureAsRestorePoint(m_overlay->isVisible() ? m_document->canvasImage()
                                                                 : m_document->renderShown());
    releaseInBackground(std::move(replaced));
}

void MainWindow::restorePicture() {
    m_document->restore();
}

void MainWindow::copyToClipboard() {
    ::Picture& picture = m_document->picture();
    if (!picture.isBitmap())
        picture.setBitmap(QImage());
    CanvasClipboard(QGuiApplication::clipboard()).copy(picture.bitmap());
}

void MainWindow::pasteFromClipboard() {
    pastePicture(QGuiApplication::clipboard()->mimeData());
}

void MainWindow::pastePicture(const QMimeData* data) {
    try {
        ::Picture& picture = m_document->picture();
        if (!picture.isBitmap())
            picture.setBitmap(QImage());
        // Read beside the window: a large picture from another program takes a while.
        const QImage image = CanvasClipboard::imageFrom(data);
        if (!image.isNull())
            picture.setBitmap(image);
    } catch (...) {
        // Whatever the data holds, a failed paste leaves the picture as it is.
    }
}
