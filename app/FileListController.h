// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>

#include <tuple>

class DataGrid;
class FileListModel;
class QEvent;

// The file-list commands: a click or a key released on the list reloads its current row, Delete
// takes the current row off the list and Ctrl+Delete every row (the picture files stay), and
// while the list has the window's keyboard focus the mouse wheel over the window moves through
// it. A reload is asked of the owner, which opens the file.
class FileListController : public QObject {
    Q_OBJECT
public:
    FileListController(DataGrid* view, FileListModel* model, QObject* parent = nullptr);

    // The wheel filter for the list's window: true when the wheel event was the list's.
    bool takeWheel(QObject* watched, QEvent* event);

Q_SIGNALS:
    // The current row is to be opened again: its file, and whether it was opened at canvas size.
    void reloadRequested(const QString& path, bool atCanvasSize);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCurrentRow(int row);
    void reloadCurrentRow();
    void onKeyReleased(int key, Qt::KeyboardModifiers modifiers);

    DataGrid* m_view;
    FileListModel* m_model;
    // The last real wheel event handled, by its time, place and turn.
    std::tuple<quint64, QPointF, QPoint> m_lastWheel;
};
