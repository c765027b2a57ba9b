// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/AccessibleCanvas.h"

#include "view/CanvasOverlay.h"

#include <QAccessibleWidget>

namespace {

// The overlay fills the canvas, so its size is the canvas's size.
class CanvasAccessible : public QAccessibleWidget, public QAccessibleImageInterface {
public:
    explicit CanvasAccessible(CanvasOverlay* overlay)
        : QAccessibleWidget(overlay, QAccessible::Graphic) {}

    // The image interface is a second base class at its own address inside the object, so the
    // pointer has to be converted to that base before it turns into void*; the caller casts it
    // straight back to the interface.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ImageInterface)
            return static_cast<QAccessibleImageInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) {
            const QString own = QAccessibleWidget::text(t);
            // The size comes first and the widget's own description follows: at 400 by 220 with
            // the description "Sketch" the text is "400 × 220 픽셀, Sketch", without one it is the
            // size alone.
            const QString size = canvasSizeText(widget()->width(), widget()->height());
            return own.isEmpty() ? size : size + QStringLiteral(", ") + own;
        }
        return QAccessibleWidget::text(t);
    }
    QString imageDescription() const override { return text(QAccessible::Description); }
    QSize imageSize() const override { return widget()->size(); }
    QPoint imagePosition() const override { return widget()->mapToGlobal(QPoint(0, 0)); }
};

} // namespace

QAccessibleInterface* accessibleCanvas(const QString& className, QObject* object) {
    // The name check is what makes the downcast valid; for other names, nullptr lets Qt go on
    // looking.
    if (className == QLatin1String("CanvasOverlay"))
        return new CanvasAccessible(static_cast<CanvasOverlay*>(object));
    return nullptr;
}

QString canvasSizeText(int width, int height) {
    return QStringLiteral("%1 × %2 픽셀").arg(width).arg(height);
}
