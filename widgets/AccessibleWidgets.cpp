// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/AccessibleWidgets.h"

#include "widgets/ColorPanel.h"
#include "widgets/ImageSlider.h"
#include "widgets/Led.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <array>

namespace {

// A slider that reads its position; a screen reader moves it as the user's keys do, so its
// owner reacts as to a drag.
class ImageSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ImageSliderAccessible(ImageSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}

    // The value interface is a second base class at its own address inside the object, so the cast
    // must come before the conversion to void*. A bare `this` would hand Qt a pointer to the wrong
    // base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        // The same number as currentValue(), as text: position 30 reads "30". Name, description
        // and the rest come from the base class.
        if (t == QAccessible::Value)
            return QString::number(slider()->position());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return slider()->position(); }
    // A value that does not convert to a number arrives as 0.
    void setCurrentValue(const QVariant& value) override { slider()->slideTo(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // The constructor takes only an ImageSlider, which is what makes this unchecked cast valid.
    ImageSlider* slider() const { return static_cast<ImageSlider*>(widget()); }
};

// The lamp shows one of two states; its toggle is a click, which runs the owner's command.
class LedAccessible : public QAccessibleWidget {
public:
    explicit LedAccessible(Led* led) : QAccessibleWidget(led, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Both flags are needed: checkable says that the state exists, checked gives its value.
        // The lamp is asked on each call, so nothing here can go stale.
        s.checkable = true;
        s.checked = led()->isActive();
        return s;
    }
    QStringList actionNames() const override {
        // The toggle comes first; names from the base class must keep reaching its doAction()
        // below.
        return QStringList{toggleAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == toggleAction())
            led()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    Led* led() const { return static_cast<Led*>(widget()); }
};

// One colour of the panel's grid: a choice among the others, picked by the press action.
class ColorSwatchAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // A swatch is painted by the panel and is no widget, so everything it reports is worked out
    // from the panel and this index, which must be 0 to 39.
    ColorSwatchAccessible(ColorPanel* panel, int index) : m_panel(panel), m_index(index) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    // The pointer clears itself when the panel is destroyed. A screen reader may still hold the
    // swatch then, so the methods that read the panel test it first.
    bool isValid() const override { return !m_panel.isNull(); }
    // With no QObject behind it, Qt cannot look this interface up by object: the panel's interface
    // registers it by hand and reports its focus as a child of the panel.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_panel ? m_panel->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_panel.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!m_panel)
            return {};
        // One index serves the name, the colour and the cell's place, so the panel's three tables
        // must keep the same order.
        if (t == QAccessible::Name)
            return ColorPanel::standardColorName(m_index);
        if (t == QAccessible::Description)
            return drawColor(color()).name(QColor::HexRgb).toUpper();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!m_panel)
            return {};
        // The cell is in the panel's coordinates and Qt expects screen coordinates. Swatch 1 lies
        // at (22, 36) in the panel, 18 pixels square; only its corner needs mapping.
        const QRect cell = ColorPanel::swatchRect(m_index);
        return QRect(m_panel->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!m_panel)
            return s;
        s.invisible = !m_panel->isVisible();
        s.checkable = true;
        // The grid's colours are all different, so at most one swatch is checked, and none while a
        // custom colour is selected.
        s.checked = m_panel->selectedColor() == color();
        s.focusable = true;
        // The panel remembers its keyboard swatch after losing the focus, so the index alone would
        // not do.
        s.focused = m_panel->hasFocus() && m_panel->keyboardSwatch() == m_index;
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Takes the same path as a mouse click: colorChanged is emitted, unless the colour was
        // already selected. The keyboard swatch stays where it was.
        if (m_panel && name == pressAction())
            m_panel->setSelectedColor(color());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    ColorValue color() const { return ColorPanel::standardColors()[size_t(m_index)]; }

    QPointer<ColorPanel> m_panel;
    int m_index;
};

// The panel's children in reading order: the default colour, the grid row by row, the custom
// colour. While the grid has the keyboard focus, the colour the keys are on has it.
class ColorPanelAccessible : public QAccessibleWidget {
public:
    explicit ColorPanelAccessible(ColorPanel* panel)
        : QAccessibleWidget(panel, QAccessible::Grouping) {
        // The swatches are made once and kept, so that child() returns the same pointer each time.
        // Registering gives each an id and hands it to Qt's cache.
        for (int i = 0; i < int(m_swatches.size()); ++i) {
            auto* swatch = new ColorSwatchAccessible(panel, i);
            QAccessible::registerAccessibleInterface(swatch);
            m_swatches[size_t(i)] = swatch;
        }
        // The panel is the context object and the only capture: the connection ends with the
        // panel, and the lambda does not depend on this interface still existing.
        QObject::connect(panel, &ColorPanel::keyboardSwatchChanged, panel, [panel](int index) {
            QAccessibleEvent event(panel, QAccessible::Focus);
            // Child 0 is the default colour's button, so swatch 0 is child 1 and swatch 39 is
            // child 40. This must agree with child().
            event.setChild(index + 1);
            QAccessible::updateAccessibility(&event);
        });
    }
    ~ColorPanelAccessible() override {
        // The cache owns the swatches, so they are removed through it by id; a plain delete would
        // leave their entries behind.
        for (QAccessibleInterface* swatch : m_swatches)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(swatch));
    }

    int childCount() const override { return int(m_swatches.size()) + 2; }
    QAccessibleInterface* child(int index) const override {
        // Of the 42 children, 0 is the default button, 1 to 40 are the swatches and 41 is the
        // custom button. Any other index gives null.
        if (index == 0)
            return QAccessible::queryAccessibleInterface(panel()->defaultColorButton());
        if (index > 0 && index <= int(m_swatches.size()))
            return m_swatches[size_t(index - 1)];
        if (index == int(m_swatches.size()) + 1)
            return QAccessible::queryAccessibleInterface(panel()->customColorButton());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Comparing pointers works because Qt caches the buttons' interfaces and the swatches are
        // kept here. The parameter hides the method of the same name, hence `this->`.
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* focusChild() const override {
        // The grid's focus is the panel's own. When one of the two buttons has it, the base class
        // finds that button.
        if (panel()->hasFocus())
            return m_swatches[size_t(panel()->keyboardSwatch())];
        return QAccessibleWidget::focusChild();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Both the point and the children's rectangles are in screen coordinates. A point between
        // the children gives null.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y))
                return c;
        return nullptr;
    }

private:
    ColorPanel* panel() const { return static_cast<ColorPanel*>(widget()); }

    // As many entries as ColorPanel::standardColors(); the child indexes follow from this size.
    std::array<QAccessibleInterface*, 40> m_swatches{};
};

// Qt names a drop-down list by its current text on this platform, whatever name it was given: a
// list with a name of its own is read by that name, and its current item by the item's words.
// The interface is made for every list, since it can be asked for before the owner names it.
class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        // Without a name of its own the list reads as its value. The nested call asks for Value,
        // so it cannot come back here; a given name is left to the base class.
        if (t == QAccessible::Name && box()->accessibleName().isEmpty())
            return text(QAccessible::Value);
        if (t == QAccessible::Value) {
            // Typed text reads in the words of the item it names, else as typed.
            const int item = box()->isEditable() ? box()->findText(box()->lineEdit()->text())
                                                 : box()->currentIndex();
            // The item is -1 when typed text matches no entry or nothing is selected. itemData()
            // then returns an invalid variant, and the plain text below is used.
            const QVariant words = box()->itemData(item, Qt::AccessibleTextRole);
            if (words.isValid())
                return words.toString();
            return box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
        }
        return QAccessibleWidget::text(t);
    }
    // The drop-down view, plus the line edit while the list is editable. It is worked out on each
    // call, since a list can change between the two.
    int childCount() const override { return box()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

} // namespace

// Qt asks with the object's own class name first and then with its base classes' names, so a class
// derived from one of these is served too. The name vouches for the casts. The caller takes over
// the new interface, and null lets Qt go on looking.
QAccessibleInterface* accessibleWidget(const QString& className, QObject* object) {
    if (className == QLatin1String("ImageSlider"))
        return new ImageSliderAccessible(static_cast<ImageSlider*>(object));
    if (className == QLatin1String("Led"))
        return new LedAccessible(static_cast<Led*>(object));
    if (className == QLatin1String("ColorPanel"))
        return new ColorPanelAccessible(static_cast<ColorPanel*>(object));
    if (className == QLatin1String("QComboBox"))
        return new ComboBoxAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}
