// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPaintDevice>
#include <QRegion>
#include <memory>

class QPaintEngine;

// A paint device that draws nothing and records where drawing onto a vector output (SVG, PDF)
// would differ from drawing onto an image: where raster operations, which read what is already
// there, draw, and, for an output that cannot clip (Qt's SVG writer), where drawing reaches
// beyond its clip; for Qt's SVG writer also where fills with patterns, which it leaves out, draw.
// It takes its size and resolution from the output it stands for, so that the picture lays out the
// same on both.
class PixelAreaRecorder : public QPaintDevice {
public:
    // clipsItself: whether the output honours clipping.
    PixelAreaRecorder(const QPaintDevice& output, bool clipsItself);
    ~PixelAreaRecorder() override;

    QPaintEngine* paintEngine() const override;
    // The areas, in the output's pixels, that must be taken from an image.
    QRegion pixelAreas() const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
    int m_width, m_height, m_widthMM, m_heightMM, m_dpiX, m_dpiY, m_physicalDpiX, m_physicalDpiY;
    qreal m_pixelRatio;
};
