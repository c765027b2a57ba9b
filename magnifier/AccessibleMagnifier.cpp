// SPDX-License-Identifier: GPL-3.0-or-later
#include "magnifier/AccessibleMagnifier.h"

#include "magnifier/Magnifier.h"
#include "widgets/PlatformLimits.h"

#include <QAccessibleWidget>

namespace {

// Presents a Magnifier to screen readers as a graphic and composes the text that describes it.
// accessibleMagnifier() wraps an object only when its class name is Magnifier, and the wrapper
// answers queries about size, position and description from the live widget, so it stores nothing
// itself. magnifierDescription() stands apart and builds its text from the percentage alone, plus
// the platform's notice if there is one.
class MagnifierAccessible : public QAccessibleWidget, public QAccessibleImageInterface {
public:
    explicit MagnifierAccessible(Magnifier* magnifier)
        : QAccessibleWidget(magnifier, QAccessible::Graphic) {}

    // The cast moves the pointer to the second base class; a bare this would become a void pointer
    // to the wrong subobject.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ImageInterface)
            return static_cast<QAccessibleImageInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString imageDescription() const override { return text(QAccessible::Description); }
    QSize imageSize() const override { return widget()->size(); }
    QPoint imagePosition() const override { return widget()->mapToGlobal(QPoint(0, 0)); }
};

} // namespace

QAccessibleInterface* accessibleMagnifier(const QString& className, QObject* object) {
    if (className == QLatin1String("Magnifier"))
        return new MagnifierAccessible(static_cast<Magnifier*>(object));
    return nullptr;
}

QString magnifierDescription(int percentage) {
    QString description =
        QStringLiteral("마우스 포인터 주위의 화면을 확대 비율 %1 퍼센트로 보여 줍니다.")
            .arg(percentage);
    // Where the screen cannot be read, what it shows instead.
    const QString notice = PlatformLimits::screenReadingNotice();
    if (!notice.isEmpty())
        description += QLatin1Char('\n') + notice;
    return description;
}
