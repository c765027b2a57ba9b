// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/DataGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// Paints a cell as the grid does: its background, the text two pixels in, and a line at its
// right edge (the grid has column lines but no row lines).
class DataGridDelegate : public QStyledItemDelegate {
public:
    explicit DataGridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // Colours come from the grid's palette, with the highlight group chosen by the grid's own
    // focus, so the selected row looks inactive as soon as another control takes the focus. For a
    // cell 100 pixels wide at x 0, the fill covers 0 to 99, the text box 2 to 97, the clip 0 to
    // 98, and the column line stands at 99.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QPalette& palette = m_grid->palette();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            m_grid->hasFocus() ? QPalette::Active : QPalette::Inactive;
        painter->save();
        painter->fillRect(option.rect, selected ? palette.color(group, QPalette::Highlight)
                                                : palette.color(QPalette::Base));
        QColor text = selected ? palette.color(group, QPalette::HighlightedText)
                               : palette.color(QPalette::Text);
        // A cell's own text colour holds on the selected row too.
        const QVariant own = index.data(Qt::ForegroundRole);
        // A model that gives no colour, or an invalid one, leaves the palette's text colour in
        // place.
        if (own.canConvert<QColor>() && own.value<QColor>().isValid())
            text = own.value<QColor>();
        painter->setPen(text);
        painter->setFont(option.font);
        const QRect textRect = option.rect.adjusted(2, 0, -2, 0);
        // The clip leaves out the last pixel column, so text too long for its cell cannot run into
        // the neighbour or under the line.
        painter->setClipRect(option.rect.adjusted(0, 0, -1, 0));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        // The line lies in the column the clip left out, so clipping has to end before it is
        // drawn.
        painter->setClipping(false);
        painter->setPen(palette.color(QPalette::Mid));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

private:
    DataGrid* m_grid;
};

} // namespace

DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {
    // The view does not take ownership of a delegate; the grid being its parent is what frees it.
    setItemDelegate(new DataGridDelegate(this));
    // The delegate draws the column lines itself; the built-in grid would add row lines as well.
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setWordWrap(false);
    horizontalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
}

// The minimum is set along with the default size because a header has a minimum of its own, which
// could otherwise stand in the way of low rows.
void DataGrid::setRowHeight(int height) {
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
}

// Whole rows only: a viewport 105 high with rows of 20 gives 5. The result is never below 1, even
// when the viewport is lower than one row.
int DataGrid::fullyVisibleRows() const {
    const int height = verticalHeader()->defaultSectionSize();
    return height > 0 ? std::max(1, viewport()->height() / height) : 1;
}

void DataGrid::moveCurrentRow(int delta) {
    // An empty table must leave here, since the clamp below needs an upper bound of at least 0.
    if (!model() || model()->rowCount() == 0)
        return;
    const QModelIndex current = currentIndex();
    // A step past either end stops at the end: from row 3 of 5, a delta of 4 gives 7, which
    // becomes row 4. Without a current cell, counting starts at row 0 and column 0.
    const int row =
        std::clamp((current.isValid() ? current.row() : 0) + delta, 0, model()->rowCount() - 1);
    const int column = current.isValid() ? current.column() : 0;
    setCurrentIndex(model()->index(row, column));
}

// The remainder stays in m_wheelAccumulator between calls. Three turns of 50 add up to 150: one
// step up, with 30 left over. Turning back first uses up what is left. A large delta makes several
// steps in one call, all with the modifiers of that call.
void DataGrid::turnWheel(int delta, Qt::KeyboardModifiers modifiers) {
    constexpr int notch = 120;
    int rows = 1;
    if (modifiers & Qt::ShiftModifier)
        rows = 2;
    else if (modifiers & Qt::ControlModifier)
        rows = fullyVisibleRows() - 1;
    m_wheelAccumulator += delta;
    while (m_wheelAccumulator >= notch || m_wheelAccumulator <= -notch) {
        const int direction = m_wheelAccumulator > 0 ? -1 : 1;
        m_wheelAccumulator += direction * notch;
        moveCurrentRow(direction * rows);
    }
}

// A press of another button clears the remembered cell, so a left release after it is no click.
// The cell is kept after a click: the second press of a double click arrives as a double-click
// event, not here, and its release is compared with the first press.
void DataGrid::mousePressEvent(QMouseEvent* event) {
    m_pressedIndex =
        event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex();
    QTableView::mousePressEvent(event);
}

void DataGrid::mouseReleaseEvent(QMouseEvent* event) {
    // The view finishes its own handling first, so a receiver of cellClicked may change the
    // selection or the model without disturbing it.
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index == m_pressedIndex)
        Q_EMIT cellClicked(index);
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Delete deletes the current record at once, without asking.
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
        if (model() && currentIndex().isValid())
            model()->removeRow(currentIndex().row());
        // The key is used up even when there is no current record to delete.
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Qt's view asks this for the target of a navigation key. Left and Right are handed on as Up and
// Down, while Home and End keep the column and change the row. An empty table or a missing current
// cell is left to Qt's own rules.
QModelIndex DataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = currentIndex();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows == 0 || !current.isValid())
        return QTableView::moveCursor(action, modifiers);
    const int column = current.column();
    switch (action) {
    case MoveLeft:
        return QTableView::moveCursor(MoveUp, modifiers);
    case MoveRight:
        return QTableView::moveCursor(MoveDown, modifiers);
    case MoveHome:
        return model()->index(0, column, rootIndex());
    case MoveEnd:
        return model()->index(rows - 1, column, rootIndex());
    default:
        return QTableView::moveCursor(action, modifiers);
    }
}

void DataGrid::wheelEvent(QWheelEvent* event) {
    // While the grid has the focus, the wheel moves the current row (its owner does that) and
    // the view follows the row instead of scrolling on its own.
    if (hasFocus()) {
        event->accept();
        return;
    }
    QTableView::wheelEvent(event);
}

bool DataGrid::focusNextPrevChild(bool next) {
    // Qt's view would wrap Tab into the next row and round again, and so never let it go.
    const QModelIndex current = currentIndex();
    if (tabKeyNavigation() && current.isValid()) {
        const int columns = model()->columnCount(rootIndex());
        // The search starts beside the current column and passes over hidden ones. With columns 0
        // to 3, column 2 hidden and column 1 current, Tab lands on 3; the next Tab starts at 4,
        // finds nothing and leaves the grid.
        for (int column = current.column() + (next ? 1 : -1); column >= 0 && column < columns;
             column += next ? 1 : -1) {
            if (isColumnHidden(column))
                continue;
            setCurrentIndex(current.siblingAtColumn(column));
            return true;
        }
    }
    // This calls QWidget directly, past the table view's version, which is the one that wraps.
    return QWidget::focusNextPrevChild(next);
}
