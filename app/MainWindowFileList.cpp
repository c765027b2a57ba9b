// SPDX-License-Identifier: GPL-3.0-or-later
// The file-list grid's looks; its commands are FileListController's.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/FileListController.h"
#include "files/FileListModel.h"
#include "widgets/DataGrid.h"

#include <QHeaderView>

namespace {
// These indexes must match the order of the model's columns. showLayout addresses the file column
// by a plain 0, so moving it means a change there too.
constexpr int FileColumn = 0;
constexpr int KindColumn = 1;
constexpr int DateColumn = 2;
} // namespace

// The model goes in first because the column widths below need the sections it brings.
void MainWindow::connectGrid() {
    DataGrid* grid = m_fileListView;
    grid->setModel(m_fileList);
    grid->setRowHeight(17);
    {
        // The palette is a copy, so the grid keeps its old colours until setPalette hands it back.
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
    // Only a starting width: showLayout works it out again for the client width of each layout it
    // shows.
    grid->setColumnWidth(FileColumn, MainWindow::fileColumnWidth(MainWindow::ClientWidth));
    grid->setColumnWidth(KindColumn, 70);
    grid->setColumnWidth(DateColumn, 135);
    connect(grid, &QAbstractItemView::doubleClicked, this,
            [this] { m_canvasPanel->setFocus(Qt::OtherFocusReason); });
    m_fileListCommands = new FileListController(grid, m_fileList, this);
    connect(m_fileListCommands, &FileListController::reloadRequested, this,
            [this](const QString& path, bool atCanvasSize) {
                // runOpen throws when the reload fails, and the guard keeps that exception from
                // escaping into Qt's signal delivery.
                Application::runGuarded([&] {
                    runOpen(&PictureFiles::reopen, path,
                            m_openOptions->reopenRequest(atCanvasSize));
                });
            });
}
