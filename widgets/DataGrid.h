// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QTableView>

// A table view that behaves like a record grid: whole-row selection, no editing, no title row
// and no row indicator, vertical lines between columns only, fixed-height rows. It tells its
// owner about left-button cell clicks; a cell's text colour comes from the model
// (Qt::ForegroundRole). Tab moves from column to column of the current row and, past its last
// column (Shift+Tab before its first), on to the next control: the grid never keeps Tab.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    void setRowHeight(int height);
    // Rows a page holds: the rows that fit whole in the view.
    int fullyVisibleRows() const;
    // Moves the current row by delta rows, within the table.
    void moveCurrentRow(int delta);
    // The grid's wheel rule: one row per 120 units of delta (up for a positive delta), two with
    // Shift, a page less one row with Ctrl alone. Smaller deltas add up until they make a step.
    void turnWheel(int delta, Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    // A left-button click released over a cell, also the second click of a double click.
    void cellClicked(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The keys move between records: Left and Right as Up and Down, Home and End to the first
    // and the last record.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QModelIndex m_pressedIndex;
    int m_wheelAccumulator = 0;
};
