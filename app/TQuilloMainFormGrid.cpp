// The file-list grid: the view over the file list, reloading rows, deleting them, and the wheel.
#include "app/TQuilloMainForm.h"

#include "app/QuilloApplication.h"
#include "files/MemoryDB.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QWheelEvent>
#include <tuple>

namespace {
constexpr int FileColumn = 0;
constexpr int KindColumn = 1;
constexpr int DateColumn = 2;
const QString OpenedKind = QStringLiteral("열기");
} // namespace

void TQuilloMainForm::connectGrid() {
    DataGrid* grid = FilesDBUltimGrid;
    grid->setModel(MemoryDB);
    grid->setRowHeight(17);
    {
        QPalette palette = grid->palette();
        palette.setColor(QPalette::Base, QColor(0, 0, 255));
        palette.setColor(QPalette::Window, QColor(0, 0, 255));
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::HighlightedText, Qt::white);
        grid->setPalette(palette);
    }
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    grid->setFont(font);
    grid->setColumnWidth(FileColumn, 340);
    grid->setColumnWidth(KindColumn, 70);
    grid->setColumnWidth(DateColumn, 135);
    grid->cellTextColor = [this](const QModelIndex& index) {
        return FilesDBUltimGridDrawColumnCell(index);
    };

    // The view's current row and the table's are one.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    MemoryDB->setCurrentRow(current.row());
            });
    connect(MemoryDB, &::MemoryDB::currentRowChanged, this, [this, grid](int row) {
        if (row < 0)
            return;
        const int column = std::max(0, grid->currentIndex().column());
        grid->setCurrentIndex(MemoryDB->index(row, column));
    });

    connect(grid, &DataGrid::cellClicked, this,
            QuilloApplication::guarded([this] { FilesDBUltimGridCellClick(); }));
    connect(grid, &QAbstractItemView::doubleClicked, this,
            QuilloApplication::guarded([this] { FilesDBUltimGridDblClick(); }));
}

QColor TQuilloMainForm::FilesDBUltimGridDrawColumnCell(const QModelIndex& index) const {
    if (index.column() != KindColumn)
        return {};
    return index.data().toString() == OpenedKind ? QColor(255, 255, 0) : QColor(255, 0, 255);
}

void TQuilloMainForm::FilesDBUltimGridCellClick() {
    if (MemoryDB->count() == 0)
        return;
    const int current = std::max(0, MemoryDB->currentRow());
    const ::MemoryDB::Row& row = MemoryDB->row(current);
    CurrentFileName = row.mFile;
    // The basis (canvas or image) is the LED's state now, not the row's.
    LoadPictureFile(row.pMenu1 ? pMenu1 : pMenu2);
}

void TQuilloMainForm::FilesDBUltimGridDblClick() {
    MainPanel->setFocus(Qt::OtherFocusReason);
}

void TQuilloMainForm::FilesDBUltimGridKeyUp(int key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_Delete && MemoryDB->count() > 0) {
        // Only list entries go; the picture files stay as they are.
        if (shift & Qt::ControlModifier) {
            FilesDBUltimGrid->setUpdatesEnabled(false);
            MemoryDB->setCurrentRow(0);
            while (MemoryDB->count() > 0 && MemoryDB->deleteCurrentRow()) {
            }
            FilesDBUltimGrid->setUpdatesEnabled(true);
        } else {
            MemoryDB->deleteCurrentRow();
        }
    }
    FilesDBUltimGridCellClick();
}

bool TQuilloMainForm::ForwardWheelToGrid(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || focusWidget() != FilesDBUltimGrid)
        return false;
    // A real wheel event unhandled by one widget travels on to its parents as copies, and the
    // application's filter sees each of them: act on the first only.
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->spontaneous()) {
        const auto seen =
            std::make_tuple(wheel->timestamp(), wheel->globalPosition(), wheel->angleDelta());
        if (seen == mLastWheel)
            return false;
        mLastWheel = seen;
    }
    Q_UNUSED(watched);
    const QPoint angle = wheel->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return false;
    QuilloApplication::runGuarded([&] {
        FilesDBUltimGrid->turnWheel(delta, wheel->modifiers());
        FilesDBUltimGrid->viewport()->update();
        // The row the wheel reached is reloaded as a key release on the grid would.
        FilesDBUltimGridKeyUp(delta > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
    });
    return false;
}
