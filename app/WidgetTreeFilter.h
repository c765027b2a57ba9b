// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Hands the events of one widget and of every widget below it, present and future (a combo box's
// list is made when it first opens), to a filter object: the filter sees that window's own
// widgets and nothing else in the program.
class WidgetTreeFilter : public QObject {
    Q_OBJECT
public:
    WidgetTreeFilter(QWidget* root, QObject* filter);

    // Stops handing events on, from now on; the widgets stay as they are.
    void stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    void unwatch(QObject* object);

    QPointer<QWidget> m_root;
    QPointer<QObject> m_filter;
};
