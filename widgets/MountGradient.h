// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <future>

class QPainter;

// Paints the "mount" gradient over `area`: a stack of ever smaller rounded rectangles, from
// `start` at the outer edge to `end` at the centre. Drawn without antialiasing so every ring
// has one flat colour.
void paintMountGradient(QPainter& p, const QRect& area, const QColor& start, const QColor& end);

// The number of rings after the outermost one that the gradient draws for an area of this size.
int mountGradientSteps(const QSize& size);

// A background that shows the mount gradient over its whole rectangle. It takes no mouse input,
// so whatever lies below it in the same parent still receives clicks.
class MountGradient : public QWidget {
    Q_OBJECT
public:
    explicit MountGradient(QWidget* parent = nullptr);

    QColor startColor() const { return m_start; }
    QColor endColor() const { return m_end; }
    void setStartColor(const QColor& c);
    void setEndColor(const QColor& c);

    // Starts rendering the part that the parent window shows on another thread, so that the first
    // paint finds it ready. Parts shown later are rendered when they are painted, as always.
    void prepareShownPart();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_start{0, 0, 255};
    QColor m_end{0, 255, 255};
    struct Rendering {
        QImage image;
        QRegion region;
    };
    void dropPreparedPart();

    // A full-size rendering: a hundred rounded rectangles are too many to draw on every repaint.
    // Only the parts asked for so far are rendered; most of a background usually lies hidden.
    QImage m_cache;
    QRegion m_cachedRegion;
    std::future<Rendering> m_prepared;
};
