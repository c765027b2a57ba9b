#pragma once

#include <QWidget>

// The live screen magnifier. It starts inactive and shows the window colour until it runs.
class Magnifier : public QWidget {
    Q_OBJECT
public:
    explicit Magnifier(QWidget* parent = nullptr);

    bool Active() const { return mActive; }
    void setActive(bool active);

    int ZoomLevel() const { return mZoomLevel; }
    // Values below 1 and the present value are ignored.
    void setZoomLevel(int level);
    int ZoomPercentage() const;
    // 0 is ignored; otherwise the level becomes the integer part of (100 / p) × 100.
    void setZoomPercentage(int percentage);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool mActive = false;
    int mZoomLevel = 50;
};
