// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FileListController.h"

#include "app/Application.h"
#include "files/FileListModel.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>

FileListController::FileListController(DataGrid* view, FileListModel* model, QObject* parent)
    : QObject(parent), m_view(view), m_model(model) {
    // A new entry is the current one.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first) { setCurrentRow(first); });
    connect(view, &DataGrid::cellClicked, this,
            Application::guarded([this] { reloadCurrentRow(); }));
    view->installEventFilter(this);
}

void FileListController::setCurrentRow(int row) {
    if (row < 0)
        return;
    const int column = std::max(0, m_view->currentIndex().column());
    m_view->setCurrentIndex(m_model->index(row, column));
}

void FileListController::reloadCurrentRow() {
    if (m_model->count() == 0)
        return;
    const int current = std::max(0, m_view->currentIndex().row());
    const FileListModel::Row& row = m_model->row(current);
    // The basis (canvas or image) is the LED's state now, not the row's.
    Q_EMIT reloadRequested(row.path, row.openedAtCanvasSize);
}

void FileListController::onKeyReleased(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Delete && m_model->count() > 0) {
        // Only list entries go; the picture files stay as they are.
        if (modifiers & Qt::ControlModifier) {
            m_model->removeRows(0, m_model->count());
        } else {
            // The row that followed the deleted one becomes current, or the new last row.
            const int row = std::max(0, m_view->currentIndex().row());
            m_model->removeRows(row, 1);
            setCurrentRow(std::min(row, m_model->count() - 1));
        }
    }
    reloadCurrentRow();
}

bool FileListController::eventFilter(QObject* watched, QEvent* event) {
    // The key releases the window's keyboard commands left alone; consumed here, so that none
    // is handled twice.
    if (event->type() == QEvent::KeyRelease && watched == m_view) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            Application::runGuarded([&] { onKeyReleased(key->key(), key->modifiers()); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool FileListController::takeWheel(QObject* watched, QEvent* event) {
    QWidget* window = m_view->window();
    if (event->type() != QEvent::Wheel || window->focusWidget() != m_view)
        return false;
    // Only a wheel turned over the list's window, and never while a dialog, message box or menu
    // is up: the list behind them stays where it is, and so does the picture a save is about to
    // write.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window ||
        QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    // While the list has the keyboard focus, the wheel is the list's wherever the mouse is: the
    // widget under the mouse does not scroll. A real wheel event unhandled by one widget would
    // travel on to its parents as copies that are not marked spontaneous, and the window's filter
    // sees each of them: act on the real event only. A wheel event the program sends itself
    // reaches one widget and counts.
    auto* wheel = static_cast<QWheelEvent*>(event);
    const auto seen =
        std::make_tuple(wheel->timestamp(), wheel->globalPosition(), wheel->angleDelta());
    if (seen == m_lastWheel)
        return true;
    if (wheel->spontaneous())
        m_lastWheel = seen;
    const QPoint angle = wheel->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return true;
    Application::runGuarded([&] {
        m_view->turnWheel(delta, wheel->modifiers());
        m_view->viewport()->update();
        // The row the wheel reached is reloaded as a key release on the list would.
        onKeyReleased(delta > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
    });
    return true;
}
