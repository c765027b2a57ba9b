// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"
#include "files/Cp949Text.h"
#include "files/FileListModel.h"
#include "files/codecs/BmpWriter.h"
#include "files/codecs/PictureFileCodec.h"
#include "magnifier/Magnifier.h"
#include "tests/support/DocumentSetup.h"
#include "tests/support/ErrorBoxReader.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/TestServices.h"
#include "view/PictureView.h"
#include "widgets/DataGrid.h"
#include "widgets/FlatImageButton.h"
#include "widgets/ImageStrip.h"
#include "widgets/Led.h"

#include <QDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A picture with a blue bottom-right pixel on red, so a stretch shows blue in the canvas corner.
QString writeBmp(const QString& dir, const QString& name, int w, int h) {
    // The pixels come from QImage and the bytes from BmpWriter. The corner pixel sits at (w - 1, h
    // - 1), so w and h must both be at least 1.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setPixelColor(w - 1, h - 1, Qt::blue);
    const QString path = dir + QLatin1Char('/') + name;
    // The QFile closes when the function returns, which flushes the bytes before a caller uses the
    // path.
    QFile file(path);
    // A file that can't be opened is skipped without a report and the path is still returned, so
    // the failure shows up in the test that loads it.
    if (file.open(QIODevice::WriteOnly))
        file.write(BmpWriter::encode(image));
    return path;
}

// Two QImages in different pixel formats compare as unequal even when they look the same, so both
// are brought to ARGB32 first.
bool sameImage(const QPixmap& a, const QPixmap& b) {
    return a.toImage().convertToFormat(QImage::Format_ARGB32) ==
           b.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Tests of the file list in a real main window. The fixture base supplies the window, its services
// and the ui() driver; Qt Test calls init() and cleanup() around every test function and every
// data row, so no row depends on another. A typical test calls addRows(), then focusGrid(), then
// sends input to the grid and compares the document's file name with an entry of files. QObject
// has to stay the first base, because moc requires it.
class TestFileList : public QObject, MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void modeButtonCyclesTheLayouts();
    void shortcutTagsChooseTheLayout();
    void filesButtonShowsAndHidesTheList();
    void gridShowsTheListInItsColours();
    void dateColumnShowsTheWholeDate_data();
    void dateColumnShowsTheWholeDate();
    void reloadsTheCurrentRow_data();
    void reloadsTheCurrentRow();
    void keysMoveBetweenRecords_data();
    void keysMoveBetweenRecords();
    void wheelMovesThenReloads();
    void deleteRemovesRowsButNoFiles_data();
    void deleteRemovesRowsButNoFiles();
    void slowReloadAfterDeleteRemovesOneRow();
    void wheelElsewhereLeavesTheListAlone_data();
    void wheelElsewhereLeavesTheListAlone();
    void ctrlDeleteEmptiesAndLoadsNothing();
    void missingFileKeepsThePicture();
    void emptyGridDoesNothing();
    void doubleClickHandsTheFocusToTheCanvas();

private:
    // Rows, newest first: [0] image size 600x300, [1] canvas size 600x300, [2] image size 100x50.
    void addRows();
    // Gives viewport coordinates, which match the rows directly because the grid's headers are
    // hidden.
    QPoint rowCentre(int row) const;
    void focusGrid();

    // Holds the test pictures on disk. The directory lives until the next init() replaces it or
    // the test object is destroyed.
    std::unique_ptr<QTemporaryDir> folder;
    // Paths indexed by the row each file has just after addRows(); it is empty before that call.
    // Deleting a row in the grid doesn't change it, so tests can still look up the old row
    // numbers.
    QStringList files;
};

void TestFileList::init() {
    // Assigning a new QTemporaryDir destroys the previous one, and its files go with it.
    folder = std::make_unique<QTemporaryDir>();
    // The window has to be active, since hasFocus() is false for widgets in an inactive window and
    // many tests wait for focus.
    QVERIFY(openWindow(Shown::Active));
    files.clear();
}

void TestFileList::cleanup() {
    closeWindow();
}

void TestFileList::addRows() {
    const QDateTime now = QDateTime::currentDateTime();
    // Listed oldest first, as the rows are prepended below: small.bmp goes in first and ends up as
    // row 2.
    files = {writeBmp(folder->path(), "small.bmp", 100, 50),
             writeBmp(folder->path(), "wide.bmp", 600, 300),
             writeBmp(folder->path(), "wide2.bmp", 600, 300)};
    // The document's flag is set before each prepend and passed on from there, so the rows carry
    // false, true and false in the order they are added.
    ui().document()->setOpenedAtCanvasSize(false);
    ui().fileList()->prepend(files[0], QStringLiteral("열기"), now,
                             ui().document()->openedAtCanvasSize());
    ui().document()->setOpenedAtCanvasSize(true);
    ui().fileList()->prepend(files[1], QStringLiteral("비트맵 저장"), now,
                             ui().document()->openedAtCanvasSize());
    ui().document()->setOpenedAtCanvasSize(false);
    ui().fileList()->prepend(files[2], QStringLiteral("열기"), now,
                             ui().document()->openedAtCanvasSize());
    // Prepending puts the last file added in row 0, so the list is turned round to make files[row]
    // match the grid.
    std::reverse(files.begin(), files.end()); // now in row order
    // The flag ends as true, the opposite of what rows 0 and 2 carry. That lets
    // reloadsTheCurrentRow() notice a reload that leaves the row's own value behind in the
    // document.
    ui().document()->setOpenedAtCanvasSize(true);
}

QPoint TestFileList::rowCentre(int row) const {
    // Rows are 17 pixels high, so row 2 gives y = 42, inside its span of 34 to 50. An x of 50
    // falls in the file column.
    return QPoint(50, row * 17 + 8);
}

void TestFileList::focusGrid() {
    // The list is hidden when a window opens, and this brings it up; the tests call it once,
    // before they send input to the grid.
    ui().trigger("fileListAction");
    // Focus may arrive only once events have been handled, so this polls instead of checking once.
    QTRY_VERIFY(ui().fileListView()->hasFocus());
}

// The window starts in layout 1, so three clicks pass through 2 and 0 and come back to 1. Width,
// captions, colour and magnifier must change together at each step.
void TestFileList::modeButtonCyclesTheLayouts() {
    struct Step {
        int layout;
        const char* caption;
        QColor colour;
        int width;
        const char* zoomCaption;
        bool magnifier;
    };
    // The caption of layout 0 uses the ordinary text colour, which depends on the platform's
    // palette and so is read at run time.
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    // The layout button's caption names the layout just reached, and the magnifier is active in
    // layout 2 alone.
    const Step steps[] = {{2, "확대 (M)", QColor(255, 0, 255), 726, "동작 (S)", true},
                          {0, "최소 (M)", windowText, 407, "시작 (S)", false},
                          {1, "기본 (M)", QColor(0, 0, 255), 564, "정지 (S)", false}};
    ui().trigger("fileListAction"); // the grid follows the width also while it is shown
    // Measured after the list is shown, since showing it makes the window taller. Height and left
    // edge must then stay put while the width changes.
    const int height = window->height();
    const int left = window->geometry().left();
    for (const Step& step : steps) {
        QTest::mouseClick(ui().layoutButton(), Qt::LeftButton);
        QCOMPARE(ui().windowLayout(), step.layout);
        QCOMPARE(ui().layoutButton()->text(), QString::fromUtf8(step.caption));
        QCOMPARE(ui().layoutButton()->palette().color(QPalette::ButtonText), step.colour);
        QCOMPARE(window->width(), step.width);
        QCOMPARE(window->height(), height);
        QCOMPARE(window->geometry().left(), left);
        QCOMPARE(ui().magnifierButton()->text(), QString::fromUtf8(step.zoomCaption));
        QCOMPARE(ui().magnifier()->isActive(), step.magnifier);
        QCOMPARE(ui().fileListView()->width(), step.width);
        // The file column takes up the change in width while the other two stay fixed: 726 gives
        // 502, 407 gives 183 and 564 gives 340.
        QCOMPARE(ui().fileListView()->columnWidth(0), step.width - 224);
        QCOMPARE(ui().fileListView()->columnWidth(1), 70);
        QCOMPARE(ui().fileListView()->columnWidth(2), 135);
    }
}

void TestFileList::shortcutTagsChooseTheLayout() {
    // Each layout's command gives that layout, also when it is the present one.
    const std::pair<const char*, int> wanted[] = {{"minimumLayoutAction", 407},
                                                  {"basicLayoutAction", 564},
                                                  {"expandedLayoutAction", 726},
                                                  {"expandedLayoutAction", 726},
                                                  {"minimumLayoutAction", 407}};
    // The repeated expanded action tells choosing from cycling: a step of the cycle would go from
    // 726 to 407, but the width has to stay 726.
    for (const auto& [action, width] : wanted) {
        ui().trigger(action);
        QCOMPARE(window->width(), width);
    }
}

void TestFileList::filesButtonShowsAndHidesTheList() {
    const int base = window->height(); // the list is hidden at start
    QCOMPARE(base, 309);
    // The list adds 119 pixels below the present layout, taking the window from 309 to 428, and
    // the second click must give back exactly that amount.
    QTest::mouseClick(ui().fileListButton(), Qt::LeftButton, {}, QPoint(12, 10));
    QCOMPARE(window->height(), base + 119);
    QVERIFY(
        sameImage(ui().fileListButton()->image(), ImageStrip::image(ImageStrip::FileListShown)));
    QTRY_VERIFY(ui().fileListView()->hasFocus());
    QVERIFY(ui().fileListView()->isVisible());

    QTest::mouseClick(ui().fileListButton(), Qt::LeftButton, {}, QPoint(12, 10));
    QCOMPARE(window->height(), base);
    QVERIFY(
        sameImage(ui().fileListButton()->image(), ImageStrip::image(ImageStrip::FileListHidden)));
    // Hiding the list must hand the focus back to the canvas, or keys would have no visible
    // target.
    QTRY_VERIFY(ui().canvasPanel()->hasFocus());
    QCOMPARE(window->width(), 564); // the layout keeps its width
}

// Locales differ in the order, separators and day-half markers of their dates, so the text's width
// varies between these rows.
void TestFileList::dateColumnShowsTheWholeDate_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("Korean") << QLocale(QLocale::Korean, QLocale::SouthKorea);
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("English (US)") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("English (UK)") << QLocale(QLocale::English, QLocale::UnitedKingdom);
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("French") << QLocale(QLocale::French, QLocale::France);
    QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan);
    QTest::newRow("Chinese") << QLocale(QLocale::Chinese, QLocale::China);
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia);
}

// The widest date and time of a year fit the date column, in its font, within the cell's text
// margins: nothing is elided, and nothing is cut by the field's width.
void TestFileList::dateColumnShowsTheWholeDate() {
    QFETCH(QLocale, locale);
    // Month, day, hour, minute and second all have two digits here, so no field is shorter than it
    // can get.
    const QString text =
        FileListModel::dateText(QDateTime(QDate(2027, 12, 28), QTime(12, 58, 58)), locale);
    // Checks the limit of the stored field: text that comes back from truncated() unchanged fits
    // in DateWidth.
    QCOMPARE(Cp949Text::truncated(text, FileListModel::DateWidth), text);
    DataGrid* grid = ui().fileListView();
    // Qt's item views inset cell text by this style metric plus one pixel on each side, so the
    // usable room is smaller than the column. With a margin of 3, a column of 135 leaves 129.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const int room = grid->columnWidth(2) - 2 * margin;
    QCOMPARE(grid->columnWidth(2), 135);
    // Measured with the grid's own font, as another font would give a width that says nothing
    // about this column.
    const int width = QFontMetrics(grid->font()).horizontalAdvance(text);
    QVERIFY2(
        width <= room,
        qPrintable(QStringLiteral("\"%1\" takes %2 of %3 pixels").arg(text).arg(width).arg(room)));
}

void TestFileList::gridShowsTheListInItsColours() {
    DataGrid* grid = ui().fileListView();
    QCOMPARE(grid->model(), ui().fileList());
    QVERIFY(grid->horizontalHeader()->isHidden());
    QVERIFY(grid->verticalHeader()->isHidden());
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    addRows();
    // rowCentre() and the pixel areas below rely on this height of 17.
    QCOMPARE(grid->rowHeight(0), 17);
    // The basic layout's width of 564 less 224.
    QCOMPARE(grid->columnWidth(0), 340);
    QCOMPARE(grid->currentIndex().row(), 0); // the newest row is current

    // Row 0 "열기" has a yellow kind, row 1 "비트맵 저장" a fuchsia one, selected or not; the
    // file column is white on blue.
    ui().trigger("fileListAction");
    // The areas below are in image pixels and match the widget's coordinates only at a device
    // pixel ratio of 1.
    const QImage shot = grid->grab().toImage();
    // Text is smoothed onto the background: look for pixels of the colour's kind.
    using Kind = bool (*)(const QColor&);
    // The three tests use loose thresholds that don't overlap: yellow needs little blue, fuchsia
    // little green, and white a lot of all three.
    const Kind yellow = [](const QColor& c) {
        return c.red() > 150 && c.green() > 150 && c.blue() < 130;
    };
    const Kind fuchsia = [](const QColor& c) {
        return c.red() > 150 && c.green() < 80 && c.blue() > 150;
    };
    const Kind white = [](const QColor& c) {
        return c.red() > 200 && c.green() > 200 && c.blue() > 200;
    };
    // True as soon as one pixel matches. QRect's bottom() and right() are inclusive, so the area
    // (340, 17, 70, 17) covers y 17 to 33 and x 340 to 409.
    auto has = [&](QRect area, Kind kind) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (kind(shot.pixelColor(x, y)))
                    return true;
        return false;
    };
    QVERIFY(has(QRect(340, 0, 70, 17), yellow)); // the selected row too
    QVERIFY(has(QRect(340, 17, 70, 17), fuchsia));
    // The absence checks matter as much as the presence checks: they show that yellow belongs to
    // the kind of a row and doesn't spread to another row or to the file column.
    QVERIFY(!has(QRect(340, 17, 70, 17), yellow));
    QVERIFY(has(QRect(340, 34, 70, 17), yellow));
    QVERIFY(has(QRect(0, 17, 340, 17), white));
    QVERIFY(!has(QRect(0, 17, 340, 17), yellow));
    // A background pixel in row 2, towards the right end of the file column where no text is
    // expected.
    QCOMPARE(shot.pixelColor(300, 40), QColor(0, 0, 255));
    // The three rows end at y = 50, so y = 56 lies in the empty part of the grid, which has to be
    // blue too.
    QCOMPARE(shot.pixelColor(300, 3 * 17 + 5), QColor(0, 0, 255)); // below the rows
    // A line between columns, none between rows.
    QVERIFY(shot.pixelColor(339, 40) != QColor(0, 0, 255));
    // y = 33 is the bottom pixel of row 1, where a line between rows would be drawn.
    QCOMPARE(shot.pixelColor(200, 33), QColor(0, 0, 255));
}

void TestFileList::reloadsTheCurrentRow_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("led");
    QTest::addColumn<int>("row");
    QTest::addColumn<QSize>("picture");
    // Canvas-size rows fill the canvas; image-size rows keep the file's size while the LED is
    // on, and are stretched to the canvas while it is off.
    for (const char* how : {"click", "key", "wheel"}) {
        const QByteArray name(how);
        // Row 2 is small.bmp at 100x50 and row 1 is wide.bmp at 600x300. The canvas is 400x220, so
        // a picture of that size shows that the file was stretched, and 100x50 that it was not.
        QTest::newRow(name + ", image size, LED on") << how << true << 2 << QSize(100, 50);
        QTest::newRow(name + ", canvas size, LED on") << how << true << 1 << QSize(400, 220);
        QTest::newRow(name + ", image size, LED off") << how << false << 2 << QSize(400, 220);
    }
}

void TestFileList::reloadsTheCurrentRow() {
    QFETCH(QString, how);
    QFETCH(bool, led);
    QFETCH(int, row);
    QFETCH(QSize, picture);
    addRows();
    // The LED is on in a new window, so one trigger turns it off.
    if (!led)
        ui().trigger("openBasisAction");
    focusGrid();
    DataGrid* grid = ui().fileListView();
    // Starts on the neighbouring row so that the input itself has to reach the wanted one: for row
    // 1 the start is row 2 and the move goes up, for row 2 it is row 1 and the move goes down.
    grid->setCurrentIndex(ui().fileList()->index(row == 1 ? 2 : 1, 0));
    // True, as addRows() left it. The reload may use the row's own setting but must leave the
    // document's as it was.
    const bool openAtCanvasSize = ui().document()->openedAtCanvasSize();
    if (how == "click") {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(row));
    } else if (how == "key") {
        QTest::keyClick(grid, row == 1 ? Qt::Key_Up : Qt::Key_Down);
    } else {
        // 120 is one wheel notch; a positive delta moves up the list.
        const int delta = row == 1 ? 120 : -120;
        QWheelEvent wheel(QPointF(5, 5), grid->mapToGlobal(QPointF(5, 5)), {}, {0, delta},
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent to the canvas although the grid has the focus, so the test passes only if the
        // window passes the wheel on to the focused list.
        QApplication::sendEvent(ui().canvasPanel(), &wheel); // wherever the mouse is
    }
    QCOMPARE(ui().fileListView()->currentIndex().row(), row);
    QCOMPARE(ui().document()->fileName(), files[row]);
    QCOMPARE(ui().document()->picture().size(), picture);
    QCOMPARE(ui().fileList()->count(), 3); // a reload adds no row
    QCOMPARE(ui().document()->openedAtCanvasSize(), openAtCanvasSize);
}

void TestFileList::keysMoveBetweenRecords_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("Home") << int(Qt::Key_Home) << 2 << 0;
    QTest::newRow("End") << int(Qt::Key_End) << 0 << 2;
    QTest::newRow("Left") << int(Qt::Key_Left) << 1 << 0;
    QTest::newRow("Right") << int(Qt::Key_Right) << 1 << 2;
    QTest::newRow("Up") << int(Qt::Key_Up) << 1 << 0;
    QTest::newRow("Down") << int(Qt::Key_Down) << 1 << 2;
    // At either end the current row stays where it is instead of wrapping round, and its file is
    // still loaded.
    QTest::newRow("Left on the first row") << int(Qt::Key_Left) << 0 << 0;
    QTest::newRow("Right on the last row") << int(Qt::Key_Right) << 2 << 2;
}

// Each key moves the current row and the release reloads the row reached.
void TestFileList::keysMoveBetweenRecords() {
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(int, to);
    addRows();
    focusGrid();
    DataGrid* grid = ui().fileListView();
    // Starting in the middle column makes Left and Right prove that they move by row: a move by
    // cell from (1, 1) would change only the column and leave row 1 current.
    grid->setCurrentIndex(ui().fileList()->index(from, 1));
    // keyClick() sends both the press and the release, and both are needed: one moves, the other
    // loads.
    QTest::keyClick(grid, Qt::Key(key));
    QCOMPARE(grid->currentIndex().row(), to);
    QCOMPARE(ui().document()->fileName(), files[to]);
}

void TestFileList::wheelMovesThenReloads() {
    addRows();
    focusGrid();
    DataGrid* grid = ui().fileListView();
    // Sends one wheel event straight to the grid's viewport. Deltas add up between calls, so the
    // order of the turns below matters.
    auto turn = [&](int delta, Qt::KeyboardModifiers modifiers = {}) {
        QWheelEvent wheel(QPointF(5, 5), grid->mapToGlobal(QPointF(5, 5)), {}, {0, delta},
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid->viewport(), &wheel);
    };
    // Below a notch: the row stays, yet it is reloaded.
    ui().document()->fileName().clear();
    // Half a notch; the remainder is kept for the next turn.
    turn(-60);
    QCOMPARE(ui().fileListView()->currentIndex().row(), 0);
    QCOMPARE(ui().document()->fileName(), files[0]);
    turn(-60); // the two halves make a notch
    QCOMPARE(ui().fileListView()->currentIndex().row(), 1);
    // Two notches at two rows each ask for four rows up from row 1, and the move stops at row 0.
    turn(240, Qt::ShiftModifier); // two rows per notch, within the table
    QCOMPARE(ui().fileListView()->currentIndex().row(), 0);
    // One notch down with Shift goes from row 0 to row 2.
    turn(-120, Qt::ShiftModifier);
    QCOMPARE(ui().fileListView()->currentIndex().row(), 2);
    QCOMPARE(ui().document()->fileName(), files[2]);

    // Without the focus the grid is left alone.
    ui().canvasPanel()->setFocus();
    const QString before = ui().document()->fileName();
    // A handled notch would move up to row 1, so staying on row 2 shows that the turn was ignored.
    turn(120);
    QCOMPARE(ui().fileListView()->currentIndex().row(), 2);
    QCOMPARE(ui().document()->fileName(), before);
}

void TestFileList::wheelElsewhereLeavesTheListAlone_data() {
    QTest::addColumn<bool>("modal");
    QTest::newRow("over a dialog up in front of the window") << true;
    QTest::newRow("over another window") << false;
}

// A wheel turned over a dialog (the save dialog, say) or another window never reaches the file
// list behind it, though the list keeps the window's focus: a reload there would change the
// picture that a save in progress is about to write.
void TestFileList::wheelElsewhereLeavesTheListAlone() {
    QFETCH(bool, modal);
    addRows();
    focusGrid();
    const QString before = ui().document()->fileName();
    // The modal dialog is a child of the window and blocks it; the other is an independent
    // top-level window that blocks nothing.
    QDialog other(modal ? window.get() : nullptr);
    // Modality has to be set before show() to take effect.
    other.setModal(modal);
    other.resize(200, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    // Asks the window for its focus widget, because hasFocus() on the grid would be false while
    // another window is active.
    QCOMPARE(ui().fileListView(), window->focusWidget());
    // A notch down would move the list from row 0 to row 1 if it got through.
    QWheelEvent wheel(QPointF(5, 5), other.mapToGlobal(QPointF(5, 5)), {}, {0, -120}, Qt::NoButton,
                      {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&other, &wheel);
    QCOMPARE(ui().fileListView()->currentIndex().row(), 0);
    QCOMPARE(ui().document()->fileName(), before);
}

void TestFileList::deleteRemovesRowsButNoFiles_data() {
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("current"); // the file current afterwards, by its row before
    // The row that followed the deleted one moves up and becomes current; after the last row,
    // the new last row.
    QTest::newRow("first") << 0 << 1;
    // Deleting row 1 moves the old row 2 up into its place; deleting row 2 leaves nothing to
    // follow, so the old row 1 becomes current.
    QTest::newRow("middle") << 1 << 2;
    QTest::newRow("last") << 2 << 1;
}

void TestFileList::deleteRemovesRowsButNoFiles() {
    QFETCH(int, deleted);
    QFETCH(int, current);
    addRows();
    focusGrid();
    DataGrid* grid = ui().fileListView();
    grid->setCurrentIndex(ui().fileList()->index(deleted, 0));
    QTest::keyClick(grid, Qt::Key_Delete);
    // Works on a copy, so files keeps the old row numbers that deleted and current refer to.
    QStringList left = files;
    left.removeAt(deleted);
    QCOMPARE(ui().fileList()->count(), 2);
    for (int row = 0; row < 2; ++row)
        QCOMPARE(ui().fileList()->row(row).path, left[row]);
    // Turns the old row into the new one: with row 0 deleted and old row 1 current, the expected
    // row is 0.
    QCOMPARE(grid->currentIndex().row(), left.indexOf(files[current]));
    // The current row's picture is loaded; the deleted row's file stays.
    QCOMPARE(ui().document()->fileName(), files[current]);
    QVERIFY(QFile::exists(files[deleted]));
}

// Were a second row removed while the reload waits, the count would be 1 and files[2] would stand
// in row 0.
void TestFileList::slowReloadAfterDeleteRemovesOneRow() {
    addRows();
    focusGrid();
    // The reload waits until the window's thread handles events beside it: it takes the road of
    // a slow open, during which input is blocked.
    services->pictureReader = [](const QString& path) {
        // Shared ownership keeps the flag alive for the queued call, which can still run after the
        // reader has given up waiting and returned.
        const auto looped = std::make_shared<std::atomic<bool>>(false);
        // The queued call runs only when the application's thread gets back to its event loop, so
        // the flag proves that events were handled during the read.
        QMetaObject::invokeMethod(
            qApp, [looped] { *looped = true; }, Qt::QueuedConnection);
        // The limit of ten seconds lets the reader go on to decode even if the event loop never
        // gets to the queued call.
        QDeadlineTimer deadline(10000);
        while (!*looped && !deadline.hasExpired())
            QThread::msleep(2);
        return PictureFileCodec::decode(path);
    };
    DataGrid* grid = ui().fileListView();
    grid->setCurrentIndex(ui().fileList()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(ui().fileList()->count(), 2);
    QCOMPARE(ui().fileList()->row(0).path, files[1]);
    QCOMPARE(ui().document()->fileName(), files[1]);
}

void TestFileList::ctrlDeleteEmptiesAndLoadsNothing() {
    addRows();
    // A known name is set after the rows are added, so that any load triggered by the deletion
    // would replace it and be noticed.
    ui().document()->setFileName(CanvasDocument::UntitledName);
    focusGrid();
    // Starts in the middle, with rows both above and below, to show that Ctrl+Delete isn't limited
    // to the current row or those after it.
    ui().fileListView()->setCurrentIndex(ui().fileList()->index(1, 0));
    QTest::keyClick(ui().fileListView(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(ui().fileList()->count(), 0);
    QCOMPARE(ui().document()->fileName(), CanvasDocument::UntitledName);
    for (const QString& file : files)
        QVERIFY(QFile::exists(file));
    // The list fills again as before.
    ui().fileList()->prepend(files[0], QStringLiteral("열기"), QDateTime::currentDateTime(),
                             ui().document()->openedAtCanvasSize());
    QCOMPARE(ui().fileListView()->currentIndex().row(), 0);
}

void TestFileList::missingFileKeepsThePicture() {
    addRows();
    focusGrid();
    // Loads row 0 first, so there is a real picture that the failed load could damage.
    QTest::mouseClick(ui().fileListView()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    QCOMPARE(ui().document()->fileName(), files[0]);
    // Kept as a QImage value and compared by pixels later, so a change of content is noticed even
    // if the file name stays the same.
    const QImage shown = ui().document()->picture().bitmap();
    QVERIFY(QFile::remove(files[1]));
    ErrorBoxReader reader;
    // Armed before the click, because the text is checked as soon as the click returns.
    reader.arm();
    QTest::mouseClick(ui().fileListView()->viewport(), Qt::LeftButton, {}, rowCentre(1));
    // Only the start of the message is compared; whatever follows the path is left open.
    QVERIFY2(reader.text.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(files[1])),
             qPrintable(reader.text));
    QCOMPARE(ui().document()->fileName(), files[0]);
    QCOMPARE(ui().document()->picture().bitmap(), shown);
    QCOMPARE(ui().fileList()->count(), 3);
    // The row of the missing file stays in the list; a failed load is no reason to drop it.
    QCOMPARE(ui().fileList()->row(1).path, files[1]);
}

void TestFileList::emptyGridDoesNothing() {
    focusGrid();
    // Stands in for a loaded file: a load started by one of the inputs below would change the
    // name.
    ui().document()->setFileName(QStringLiteral("kept.bmp"));
    QTest::keyClick(ui().fileListView(), Qt::Key_Down);
    QTest::keyClick(ui().fileListView(), Qt::Key_Delete);
    // Clicks where row 0 would be, though the list has no rows.
    QTest::mouseClick(ui().fileListView()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    QCOMPARE(ui().document()->fileName(), QStringLiteral("kept.bmp"));
}

void TestFileList::doubleClickHandsTheFocusToTheCanvas() {
    addRows();
    focusGrid();
    // A real double click: press, release, then the double-click press and its release.
    QWidget* viewport = ui().fileListView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowCentre(1));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowCentre(1));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(1));
    // The double click first loads the row like any click, and the focus then moves from the grid
    // to the canvas, possibly only after more events.
    QTRY_VERIFY(ui().canvasPanel()->hasFocus());
    QCOMPARE(ui().document()->fileName(), files[1]); // its clicks reloaded the row
}

// Supplies main() with an application object and runs the slots. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"
