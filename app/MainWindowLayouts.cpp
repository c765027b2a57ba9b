// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's layouts: the mode command cycles the width, the file-list command the height.
#include "app/MainWindow.h"

#include "app/Application.h"
#include "magnifier/Magnifier.h"
#include "widgets/DataGrid.h"
#include "widgets/FlatImageButton.h"
#include "widgets/ImageStrip.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>

namespace {

struct Layout {
    QString caption;
    QColor captionColor; // invalid: the system's window-text colour
    int clientWidth;
    MainWindow::MagnifierCaption magnifierCaption;
    bool magnifierOn;
};

// The widths are the client widths of the outer widths 413, 570 and 732 with a 3-pixel frame:
// whatever frame the window manager draws, each layout shows exactly its controls.
const Layout& layoutFor(MainWindow::WindowLayout layout) {
    using Caption = MainWindow::MagnifierCaption;
    static const Layout layouts[3] = {
        {QStringLiteral("최소 (M)"), QColor(), 407, Caption::Start, false},
        {QStringLiteral("기본 (M)"), QColor(0, 0, 255), 564, Caption::Stopped, false},
        {QStringLiteral("확대 (M)"), QColor(255, 0, 255), 726, Caption::Running, true},
    };
    return layouts[int(layout)];
}

constexpr int FileListThreshold = 400;

} // namespace

void MainWindow::cycleLayout() {
    showLayout(WindowLayout((int(m_layout) + 1) % 3));
}

void MainWindow::showLayout(WindowLayout next) {
    const Layout& layout = layoutFor(next);
    m_layoutButton->setText(layout.caption);
    m_layout = next;
    QPalette palette = m_layoutButton->palette();
    palette.setColor(QPalette::ButtonText,
                     layout.captionColor.isValid()
                         ? layout.captionColor
                         : QApplication::palette().color(QPalette::WindowText));
    m_layoutButton->setPalette(palette);
    // The left edge and the height stay; the window grows or shrinks on its right.
    setFixedSize(layout.clientWidth, height());
    showMagnifierCaption(layout.magnifierCaption);
    m_magnifier->setActive(layout.magnifierOn);
    if (layout.magnifierOn)
        nudgeMagnifier();

    enableControlCommands(layout.clientWidth);

    m_fileListView->resize(layout.clientWidth, m_fileListView->height());
    m_fileListView->setColumnWidth(0, fileColumnWidth(layout.clientWidth));
}

void MainWindow::enableControlCommands(int clientWidth) {
    // A control the layout cuts off lies at or beyond the client area's right edge.
    for (const auto& [command, control] : m_controlCommands)
        command->setEnabled(control->mapTo(this, QPoint(0, 0)).x() < clientWidth);
}

void MainWindow::toggleFileList() {
    // Heights are the window's: m_baseHeight was taken at creation, the threshold applies to
    // the outer height, frame and title bar included.
    const int frameExtra = frameGeometry().height() - height();
    if (height() + frameExtra <= FileListThreshold) {
        setFixedSize(width(), m_baseHeight + FileListHeight);
        m_fileListButton->setImage(ImageStrip::image(ImageStrip::FileListShown));
        m_fileListView->setFocus(Qt::OtherFocusReason);
    } else {
        setFixedSize(width(), m_baseHeight);
        m_fileListButton->setImage(ImageStrip::image(ImageStrip::FileListHidden));
        m_canvasPanel->setFocus(Qt::OtherFocusReason);
    }
}
