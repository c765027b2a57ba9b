// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WidgetTreeFilter.h"

#include <QChildEvent>
#include <QWidget>

// Installs the given filter on a widget tree and itself beside it, so that a ChildAdded event
// extends the watch to the new child and its descendants. As the filter's child object it is
// destroyed with it.
WidgetTreeFilter::WidgetTreeFilter(QWidget* root, QObject* filter)
    : QObject(filter), m_root(root), m_filter(filter) {
    watch(root);
}

void WidgetTreeFilter::stop() {
    if (m_root)
        unwatch(m_root);
    // With no root, eventFilter ignores later ChildAdded events.
    m_root = nullptr;
}

bool WidgetTreeFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded && m_root) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            watch(child);
    }
    return QObject::eventFilter(watched, event);
}

void WidgetTreeFilter::watch(QObject* object) {
    // Installing a filter again never doubles it.
    if (m_filter)
        object->installEventFilter(m_filter);
    // Qt calls the filter installed last first, so new children are noticed even if m_filter
    // consumes the event.
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType())
            watch(child);
}

void WidgetTreeFilter::unwatch(QObject* object) {
    if (m_filter)
        object->removeEventFilter(m_filter);
    object->removeEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType())
            unwatch(child);
}
