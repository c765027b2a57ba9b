// The file-list grid: the view over the file list, reloading rows, deleting them, and the wheel.
#include "app/MainWindow.h"

#include "document/CanvasDocument.h"

#include "app/Application.h"
#include "files/FileListModel.h"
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
} // namespace

void MainWindow::connectGrid() {
    DataGrid* grid = m_fileListView;
    grid->setModel(m_fileList);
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
    // A new entry is the current one.
    connect(m_fileList, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first) { setCurrentFileListRow(first); });

    connect(grid, &DataGrid::cellClicked, this,
            Application::guarded([this] { onFileListClicked(); }));
    connect(grid, &QAbstractItemView::doubleClicked, this,
            [this] { m_canvasPanel->setFocus(Qt::OtherFocusReason); });
}

void MainWindow::setCurrentFileListRow(int row) {
    if (row < 0)
        return;
    const int column = std::max(0, m_fileListView->currentIndex().column());
    m_fileListView->setCurrentIndex(m_fileList->index(row, column));
}

void MainWindow::onFileListClicked() {
    if (m_fileList->count() == 0)
        return;
    const int current = std::max(0, m_fileListView->currentIndex().row());
    const FileListModel::Row& row = m_fileList->row(current);
    // The basis (canvas or image) is the LED's state now, not the row's.
    reopenPictureFile(row.path, row.openedAtCanvasSize);
}

void MainWindow::onFileListKeyReleased(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Delete && m_fileList->count() > 0) {
        // Only list entries go; the picture files stay as they are.
        if (modifiers & Qt::ControlModifier) {
            m_fileList->removeRows(0, m_fileList->count());
        } else {
            // The row that followed the deleted one becomes current, or the new last row.
            const QModelIndex current = m_fileListView->currentIndex();
            const int row = std::max(0, current.row());
            m_fileList->removeRows(row, 1);
            setCurrentFileListRow(std::min(row, m_fileList->count() - 1));
        }
    }
    onFileListClicked();
}

bool MainWindow::forwardWheelToFileList(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || focusWidget() != m_fileListView)
        return false;
    // Only a wheel turned over this window, and never while a dialog, message box or menu is up:
    // the list behind them stays where it is, and so does the picture a save is about to write.
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this ||
        QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    // While the list has the keyboard focus, the wheel is the list's wherever the mouse is: the
    // widget under the mouse does not scroll. A real wheel event unhandled by one widget would
    // travel on to its parents as copies that are not marked spontaneous, and this filter sees
    // each of them: act on the real event only. A wheel event the program sends itself reaches
    // one widget and counts.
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
        m_fileListView->turnWheel(delta, wheel->modifiers());
        m_fileListView->viewport()->update();
        // The row the wheel reached is reloaded as a key release on the grid would.
        onFileListKeyReleased(delta > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
    });
    return true;
}
