// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/WindowTitles.h"
#include "base/QuilloError.h"
#include "document/FileNameRules.h"
#include "document/RasterGraphic.h"
#include "files/FileListModel.h"
#include "magnifier/Magnifier.h"
#include "tests/support/DocumentSetup.h"
#include "tests/support/ErrorBoxReader.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestServices.h"
#include "tools/StrokeController.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"
#include "widgets/ArtworkPaths.h"
#include "widgets/ColorPanel.h"
#include "widgets/FlatImageButton.h"
#include "widgets/ImageSlider.h"
#include "widgets/MountGradient.h"
#include "widgets/SizeHandle.h"

#include "widgets/DataGrid.h"
#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QtTest>

#include <memory>

namespace {

// A 3 × 3 picture with one red pixel in the top-left corner on white.
QImage marker() {
    // The marked pixel sits off centre so that each orientation is distinct: mirroring moves it to
    // (2, 0), flipping to (0, 2), both together to (2, 2). The centre pixel (1, 1) stays in place
    // under all of them.
    QImage image = solid(3, 3, Qt::white);
    image.setPixelColor(0, 0, Qt::red);
    return image;
}

} // namespace

// Drives a real main window through ui(), which the fixture base supplies, and checks the
// document, captions and controls that result. Qt Test runs init() and cleanup() around every test
// function and every data row, so no test may rely on what another left behind. Most tests set
// state through the document or a control, trigger an action by name, then read the document back.
// QObject has to stay the first base class, because moc requires it.
class TestMainWindow : public QObject, MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test recognises these two by name and does not count them as tests.
    void init();
    void cleanup();

    // Every private slot from here on is run as a test. A slot whose name ends in _data is not a
    // test itself: it fills the table for the test of the same name, so the two names must change
    // together.
    void startState();
    void windowFrameAndGeometry_data();
    void windowFrameAndGeometry();
    void controlsLieAboveTheImageButtons();
    void tooltipsNameTheKeys_data();
    void tooltipsNameTheKeys();
    void tabMovesFromTheCanvasThroughTheButtons();
    void listRowHeights_data();
    void listRowHeights();
    void updateTitlesNames_data();
    void updateTitlesNames();
    void captionFollowsCanvasSize();
    void effectControls_data();
    void effectControls();
    void drawingWhileInvertedBecomesPartOfPicture();
    void resetRunsTheHandlerOfEachChangedControl();
    void settingAnUnchangedBoxRendersNothing();
    void newKeepsCanvasSizeAndRestorePoint();
    void captureShowsWhatTheCanvasShows();
    void captureWithHiddenOverlayUsesFitRule();
    void restoreTwiceIsRestoreOnce();
    void clipboardRoundTrip();
    void pasteOfLargePictureKeepsCanvas();
    void pasteIgnoresNonPictures();
    void errorText_data();
    void errorText();
    void escapedErrorIsShownAndProgramGoesOn();
    void exitClosesTableAndWindow();

private:
    // Kept out of the slots section, otherwise Qt Test would try to treat it as a test.
    void resizeCanvas(int w, int h);
};

void TestMainWindow::init() {
    // When this check fails, Qt Test does not run the test function, so tests can use the window
    // without testing for it.
    QVERIFY(openWindow());
}

void TestMainWindow::cleanup() {
    // This also runs after a failed check, which returns early from its test, so tests need no
    // closing code of their own.
    closeWindow();
}

void TestMainWindow::resizeCanvas(int w, int h) {
    ui().document()->setCanvasSize(QSize(w, h));
    // A layout normally applies a new size only when a later event is handled. Activating it here
    // puts the geometry in place at once, so callers can check sizes without waiting.
    ui().canvasPanel()->layout()->activate();
}

void TestMainWindow::startState() {
    // The caption is the file name followed by the canvas size, not the size of the picture.
    QCOMPARE(window->windowTitle(), QStringLiteral("제목 없음.bmp (400×220)"));
    QCOMPARE(WindowTitles::applicationTitle(*ui().document()),
             QStringLiteral("Quillo - 제목 없음.bmp (400×220)"));
    // This overload takes no document, yet has to agree with the title built from the window's
    // document. The tray tooltip must carry the same text.
    QCOMPARE(Application::applicationTitle(), WindowTitles::applicationTitle(*ui().document()));
    QCOMPARE(ui().trayIcon()->toolTip(), WindowTitles::applicationTitle(*ui().document()));
    QCOMPARE(ui().document()->defaultBmpName(), QStringLiteral("제목 없음.bmp"));
    QCOMPARE(ui().document()->defaultJpgName(), QStringLiteral("제목 없음.jpg"));
    QCOMPARE(ui().widthSlider()->toolTip(), QStringLiteral("넓이: 400"));
    QCOMPARE(ui().heightSlider()->toolTip(), QStringLiteral("높이: 220"));
    QCOMPARE(ui().brightnessSlider()->toolTip(), QStringLiteral("밝기(100): Shift+9"));
    QVERIFY(ui().document()->openedAtCanvasSize());
    // A restore point exists from the start, with the size of the canvas. Its RGB32 format matters
    // later, because a capture keeps the format it finds there.
    QCOMPARE(ui().document()->restorePoint().size(), QSize(400, 220));
    QCOMPARE(ui().document()->restorePoint().format(), QImage::Format_RGB32);
    QCOMPARE(ui().magnifier()->zoomLevel(), 50);
    QVERIFY(!ui().magnifier()->isActive());
    QVERIFY(!ui().document()->isProportional());
    QCOMPARE(ui().strokes()->pen().penWidth, 1);
    QCOMPARE(ui().windowLayout(), 1);
    QCOMPARE(ui().penWidthBox()->currentText(), QStringLiteral("1"));
    QCOMPARE(ui().penWidthBox()->count(), 29);
    QCOMPARE(ui().zoomBox()->currentText(), QStringLiteral("200"));
    QCOMPARE(ui().penStyleBox()->currentText(), QStringLiteral("──────────"));
    QCOMPARE(ui().brushPatternBox()->currentText(), QStringLiteral("■"));

    // Keyboard focus is only reported for an active window, so activation has to come first. The
    // focus then arrives through events, which is why the next check retries instead of comparing
    // once.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTRY_COMPARE(QApplication::focusWidget(), ui().canvasPanel());
    // The first repaint gives the empty picture a white bitmap of the canvas size.
    QTRY_COMPARE(ui().document()->picture().size(), QSize(400, 220));
    // Once painted, the window and the tray carry every size of the icon.
    const QList<QSize> iconSizes = Artwork::applicationIcon().availableSizes();
    QTRY_COMPARE(window->windowIcon().availableSizes(), iconSizes);
    QCOMPARE(ui().trayIcon()->icon().availableSizes(), iconSizes);
    // Equal size lists could still belong to different artwork, so the pixels of one size are
    // compared as well.
    QCOMPARE(window->windowIcon().pixmap(256).toImage(),
             Artwork::applicationIcon().pixmap(256).toImage());
}

void TestMainWindow::windowFrameAndGeometry_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    // Each rectangle is in the coordinates of the control's parent. A new row also needs an entry
    // in the map of the test function, under the same name.
    QTest::newRow("m_canvasPanel") << "m_canvasPanel" << QRect(0, 0, 400, 220);
    QTest::newRow("m_saveBmpButton") << "m_saveBmpButton" << QRect(6, 232, 95, 71);
    QTest::newRow("m_layoutButton") << "m_layoutButton" << QRect(347, 261, 54, 42);
    QTest::newRow("m_brightnessSlider") << "m_brightnessSlider" << QRect(408, 89, 152, 24);
    QTest::newRow("ColorPanel") << "ColorPanel" << QRect(408, 116, 152, 162);
    QTest::newRow("m_fillToolButton") << "m_fillToolButton" << QRect(413, 72, 107, 17);
    // In the start layout the window measures 564×309. The magnifier begins at x 565 and the file
    // list at y 309, so both lie just outside the visible area.
    QTest::newRow("m_magnifier") << "m_magnifier" << QRect(565, 0, 161, 278);
    QTest::newRow("m_fileListView") << "m_fileListView" << QRect(0, 309, 564, 119);
    // The slider and the handle are placed from the 400×220 canvas: the slider starts at its right
    // edge, and the handle at the point (400, 220), diagonally off its last pixel.
    QTest::newRow("m_heightSlider") << "m_heightSlider" << QRect(400, 0, 4, 220);
    QTest::newRow("m_sizeHandle") << "m_sizeHandle" << QRect(400, 220, 8, 8);
    QTest::newRow("m_brushPatternBox") << "m_brushPatternBox" << QRect(517, 280, 43, 21);
    // The gradient reaches from -200 to 750 across and from -200 to 510 down, so it extends beyond
    // a 564×309 window on every side.
    QTest::newRow("m_backgroundGradient") << "m_backgroundGradient" << QRect(-200, -200, 950, 710);
}

void TestMainWindow::windowFrameAndGeometry() {
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    const std::map<QString, QWidget*> controls = {
        {"m_canvasPanel", ui().canvasPanel()},
        {"m_saveBmpButton", ui().saveBmpButton()},
        {"m_layoutButton", ui().layoutButton()},
        {"m_brightnessSlider", ui().brightnessSlider()},
        {"ColorPanel", static_cast<QWidget*>(ui().colorPanel())},
        {"m_fillToolButton", static_cast<QWidget*>(ui().fillToolButton())},
        {"m_magnifier", static_cast<QWidget*>(ui().magnifier())},
        {"m_fileListView", static_cast<QWidget*>(ui().fileListView())},
        {"m_heightSlider", static_cast<QWidget*>(ui().heightSlider())},
        {"m_sizeHandle", ui().sizeHandle()},
        {"m_brushPatternBox", ui().brushPatternBox()},
        {"m_backgroundGradient", static_cast<QWidget*>(ui().backgroundGradient())}};
    // at() throws for an unknown name, so a row without a map entry cannot pass unnoticed.
    QCOMPARE(controls.at(control)->geometry(), geometry);
    QCOMPARE(window->size(), QSize(564, 309));
    // Equal minimum and maximum sizes keep the user from resizing the window, which goes with the
    // absent maximise button below. Minimising stays possible.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
}

void TestMainWindow::tooltipsNameTheKeys_data() {
    // This column holds the object name used for the lookup. The row name only labels the test
    // output.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("button") << "saveBmpButton"
                            << "Ctrl+B";
    // The line breaks are CR LF pairs and the comparison is exact, so a plain LF in a tooltip
    // would fail.
    QTest::newRow("button with more") << "openButton"
                                      << "Ctrl+O\r\n마우스 오른쪽: 열기 / 설정";
    QTest::newRow("layouts") << "layoutButton"
                             << "Ctrl+M\r\n최소: Ctrl+1\r\n기본: Ctrl+2\r\n확대: Ctrl+3";
    QTest::newRow("help")
        << "helpButton"
        << "[ 도움말 ]\r\n────────\r\n실행 취소: Esc\r\n복사: Ctrl+C\r\n붙여넣기: "
           "Ctrl+V";
    QTest::newRow("check box") << "invertBox"
                               << "Shift+6";
    QTest::newRow("tool") << "fillToolButton"
                          << "Shift+5";
    QTest::newRow("list") << "zoomBox"
                          << "확대 비율(％): Ctrl+Z";
    QTest::newRow("led") << "openBasisLed"
                         << "그림판 기준: Ctrl+U";
}

void TestMainWindow::tooltipsNameTheKeys() {
    QFETCH(QString, part);
    // The search goes through all descendants by object name, so a control may move to another
    // parent without breaking the test. Renaming it does break it, and the message then gives the
    // missing name.
    QWidget* widget = window->findChild<QWidget*>(part);
    QVERIFY2(widget, qPrintable(part));
    // QTEST compares with the named column of the current row, so the expected text needs no fetch
    // of its own.
    QTEST(widget->toolTip(), "tooltip");
}

void TestMainWindow::controlsLieAboveTheImageButtons() {
    // m_fileListButton lies partly under m_layoutButton: only its right 5 columns and bottom 5 rows
    // show.
    QCOMPARE(window->childAt(395, 300), ui().layoutButton());
    // x 403 is right of the layout button's last column, 400, and y 306 on the next line is below
    // its last row, 302. Both points therefore reach the button underneath.
    QCOMPARE(window->childAt(403, 300), static_cast<QWidget*>(ui().fileListButton()));
    QCOMPARE(window->childAt(395, 306), static_cast<QWidget*>(ui().fileListButton()));
    // The overlay lies above the view and receives the mouse.
    QCOMPARE(window->childAt(100, 100), static_cast<QWidget*>(ui().overlay()));
}

void TestMainWindow::tabMovesFromTheCanvasThroughTheButtons() {
    // The order matters, and so does completeness: another direct child of the window between two
    // of these would be met first and fail the comparison.
    const QList<QWidget*> expected = {ui().saveBmpButton(), ui().saveJpgButton(),
                                      ui().exitButton(),    ui().openButton(),
                                      ui().newButton(),     ui().layoutButton()};
    QWidget* w = ui().canvasPanel();
    for (QWidget* next : expected) {
        // The focus chain is a ring through all widgets of the window, including those that Tab
        // itself would pass over. Stepping first makes sure that the widget just compared is not
        // found again.
        w = w->nextInFocusChain();
        // Skip focus proxies and internal children, such as the editable box's line edit.
        while (w->parentWidget() != window.get())
            w = w->nextInFocusChain();
        QCOMPARE(w, next);
    }
}

void TestMainWindow::listRowHeights_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("height");
    QTest::newRow("pen width") << "penWidthBox" << 14;
    QTest::newRow("pen style") << "penStyleBox" << 14;
    QTest::newRow("zoom") << "zoomBox" << 14;
    // The pattern list has rows one pixel higher than the other three lists, so the height has to
    // be set for each list.
    QTest::newRow("brush pattern") << "brushPatternBox" << 15;
}

// The open list shows every item at the list's own row height, so the popup is as high as
// the rows it shows.
void TestMainWindow::listRowHeights() {
    QFETCH(QString, box);
    QFETCH(int, height);
    ui().trigger("expandedLayoutAction");
    auto* list = window->findChild<QComboBox*>(box);
    QVERIFY(list);
    list->showPopup();
    QAbstractItemView* view = list->view();
    // The popup may take a few events to appear, and row rectangles are only meaningful once it is
    // laid out, so the test waits here.
    QTRY_VERIFY(view->isVisible());
    // Every row is measured, because a single item with its own size hint would upset the total
    // height.
    for (int row = 0; row < list->count(); ++row)
        QCOMPARE(view->visualRect(list->model()->index(row, 0)).height(), height);
    // Whole rows only, at least as many as the list may show at once.
    QCOMPARE(view->viewport()->height() % height, 0);
    // For the 29 pen widths at 14 pixels, a limit of 10 visible items would ask for at least 140
    // pixels. A list shorter than the limit only needs room for its own items.
    QVERIFY(view->viewport()->height() >=
            std::min(list->count(), list->maxVisibleItems()) * height);
    // Close the popup before cleanup() takes down the window it belongs to.
    list->hidePopup();
}

void TestMainWindow::updateTitlesNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bmp");
    QTest::addColumn<QString>("jpg");
    // An extension is replaced, while a name without one gets the new ending appended. Both slash
    // kinds must work on whichever system runs the test, so the rule cannot depend on the native
    // separator.
    QTest::newRow("windows path") << "C:\\pics\\cat.jpg"
                                  << "C:\\pics\\cat.bmp"
                                  << "C:\\pics\\cat.jpg";
    // The dot belongs to the folder, not to the file name. Cutting at the last dot of the whole
    // path would wrongly give C:\my.bmp.
    QTest::newRow("dotted windows folder") << "C:\\my.pics\\cat"
                                           << "C:\\my.pics\\cat.bmp"
                                           << "C:\\my.pics\\cat.jpg";
    QTest::newRow("dotted linux folder") << "/home/me/my.pics/cat"
                                         << "/home/me/my.pics/cat.bmp"
                                         << "/home/me/my.pics/cat.jpg";
    // Only the part after the last dot is the extension: a.b.jpeg keeps a.b and loses jpeg.
    QTest::newRow("last dot wins") << "/p/a.b.jpeg"
                                   << "/p/a.b.bmp"
                                   << "/p/a.b.jpg";
    QTest::newRow("untitled") << "제목 없음.bmp"
                              << "제목 없음.bmp"
                              << "제목 없음.jpg";
    QTest::newRow("drive only") << "C:cat"
                                << "C:cat.bmp"
                                << "C:cat.jpg";
}

void TestMainWindow::updateTitlesNames() {
    QFETCH(QString, name);
    QFETCH(QString, bmp);
    QFETCH(QString, jpg);
    // Setting the name alone has to refresh the default names, the caption and the tray tooltip.
    // No other call follows that could do it.
    ui().document()->setFileName(name);
    QCOMPARE(ui().document()->defaultBmpName(), bmp);
    QCOMPARE(ui().document()->defaultJpgName(), jpg);
    // The caption shows the name exactly as set, with its folder and its own extension, not one of
    // the derived default names.
    QCOMPARE(window->windowTitle(), name + QStringLiteral(" (400×220)"));
    QCOMPARE(ui().trayIcon()->toolTip(), QStringLiteral("Quillo - ") + window->windowTitle());
}

void TestMainWindow::captionFollowsCanvasSize() {
    // A size other than the initial 400×220 shows that the caption reads the current canvas and
    // not a fixed text.
    resizeCanvas(300, 150);
    ui().document()->setFileName(QStringLiteral("/home/me/pics/cat.jpg"));
    QCOMPARE(window->windowTitle(), QStringLiteral("/home/me/pics/cat.jpg (300×150)"));
    QCOMPARE(WindowTitles::applicationTitle(*ui().document()),
             QStringLiteral("Quillo - /home/me/pics/cat.jpg (300×150)"));
}

void TestMainWindow::effectControls_data() {
    QTest::addColumn<bool>("invert");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<bool>("flip");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<QPoint>("redAt");     // where the marker pixel ends up
    QTest::addColumn<QColor>("marker");    // its colour there
    QTest::addColumn<QColor>("elsewhere"); // the colour of the white pixels
    QTest::newRow("none") << false << false << false << 100 << QPoint(0, 0) << QColor(255, 0, 0)
                          << QColor(255, 255, 255);
    QTest::newRow("mirror") << false << true << false << 100 << QPoint(2, 0) << QColor(255, 0, 0)
                            << QColor(255, 255, 255);
    QTest::newRow("flip") << false << false << true << 100 << QPoint(0, 2) << QColor(255, 0, 0)
                          << QColor(255, 255, 255);
    // Inverting replaces each channel by 255 minus its value, so red (255, 0, 0) becomes (0, 255,
    // 255) and white becomes black.
    QTest::newRow("invert") << true << false << false << 100 << QPoint(0, 0) << QColor(0, 255, 255)
                            << QColor(0, 0, 0);
    // Brightness is a percentage of each channel, and fractions are expected to round up: 255 × 50
    // / 100 = 127.5 gives 128.
    QTest::newRow("brightness 50") << false << false << false << 50 << QPoint(0, 0)
                                   << QColor(128, 0, 0) << QColor(128, 128, 128);
    // This row tells rounding up from rounding to nearest: 255 × 99 / 100 = 252.45 must give 253,
    // not 252.
    QTest::newRow("brightness 99") << false << false << false << 99 << QPoint(0, 0)
                                   << QColor(253, 0, 0) << QColor(253, 253, 253);
    QTest::newRow("brightness 0") << false << false << false << 0 << QPoint(0, 0) << QColor(0, 0, 0)
                                  << QColor(0, 0, 0);
    // This fixes the order of the effects. Brightness comes first and turns everything to 0, then
    // inverting makes it 255. The other way round, the result would be black.
    QTest::newRow("brightness 0 inverted") << true << false << false << 0 << QPoint(0, 0)
                                           << QColor(255, 255, 255) << QColor(255, 255, 255);
    // Both moves together put the pixel at (2, 2). Brightness turns 255 into 128 and inverting
    // makes that 127, while the zero channels of the red pixel become 255.
    QTest::newRow("all") << true << true << true << 50 << QPoint(2, 2) << QColor(127, 255, 255)
                         << QColor(127, 127, 127);
}

void TestMainWindow::effectControls() {
    QFETCH(bool, invert);
    QFETCH(bool, mirror);
    QFETCH(bool, flip);
    QFETCH(int, brightness);
    QFETCH(QPoint, redAt);
    QFETCH(QColor, marker);
    QFETCH(QColor, elsewhere);

    // The scope operator is needed because the fetched colour named marker hides the function
    // here.
    ui().document()->setPicture(::marker());
    // Clicks on the real boxes, and the slider as the user's value change.
    if (invert)
        QTest::mouseClick(ui().invertBox(), Qt::LeftButton, {}, QPoint(5, 8));
    if (mirror)
        QTest::mouseClick(ui().mirrorBox(), Qt::LeftButton, {}, QPoint(5, 8));
    if (flip)
        QTest::mouseClick(ui().flipBox(), Qt::LeftButton, {}, QPoint(5, 8));
    // For the rows with 100 this changes nothing and emits no signal, so those rows also check
    // that the picture is right without the slider's handler.
    ui().brightnessSlider()->setValue(brightness);

    QCOMPARE(ui().invertBox()->isChecked(), invert);
    const QImage shown = ui().document()->picture().bitmap();
    QCOMPARE(shown.size(), QSize(3, 3));
    QCOMPARE(shown.pixelColor(redAt), marker);
    // The centre pixel is never the marked one, whichever way the picture is turned, so it shows
    // the colour effects alone.
    QCOMPARE(shown.pixelColor(1, 1), elsewhere);
    QCOMPARE(ui().brightnessSlider()->toolTip(),
             QStringLiteral("밝기(%1): Shift+9").arg(brightness));
    // The source keeps the unrendered picture.
    QCOMPARE(ui().document()->sourcePicture().bitmap().pixelColor(0, 0), QColor(Qt::red));
}

void TestMainWindow::drawingWhileInvertedBecomesPartOfPicture() {
    ui().document()->setPicture(solid(20, 20, Qt::white));
    ui().invertBox()->setChecked(true);
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(5, 5), QColor(Qt::black));

    // The line is drawn on the picture as shown, which is black at this moment.
    ui().document()->drawOnPicture([](QPainter& p) { p.fillRect(0, 10, 20, 1, Qt::red); });
    // The source now holds the red line as drawn, although the box is still checked. The shown
    // picture, with its inversion, has become the new source.
    QCOMPARE(ui().document()->sourcePicture().bitmap().pixelColor(5, 10), QColor(Qt::red));

    ui().invertBox()->setChecked(false);
    // Unchecking does not bring white back: the earlier inversion is now part of the source, and
    // no effect is applied to it.
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(5, 5), QColor(Qt::black));
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(5, 10), QColor(Qt::red));
    ui().invertBox()->setChecked(true);
    // Checking again inverts the new source, so the black area turns white and the red line cyan.
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(5, 5), QColor(Qt::white));
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(5, 10), QColor(Qt::cyan));
}

void TestMainWindow::resetRunsTheHandlerOfEachChangedControl() {
    ui().document()->setPicture(marker());
    ui().invertBox()->setChecked(true);
    ui().flipBox()->setChecked(true);
    ui().brightnessSlider()->setValue(40);

    // The spies are created after the setup, so they count only what the reset emits.
    QSignalSpy inverted(ui().invertBox(), &QCheckBox::toggled);
    QSignalSpy mirrored(ui().mirrorBox(), &QCheckBox::toggled);
    QSignalSpy slider(ui().brightnessSlider(), &QSlider::valueChanged);
    ui().invoke("resetEffects");
    QCOMPARE(inverted.count(), 1);
    // The mirror box was not checked, so setting it back is no change and its handler must stay
    // quiet.
    QCOMPARE(mirrored.count(), 0);
    QCOMPARE(slider.count(), 1);
    QVERIFY(!ui().invertBox()->isChecked());
    QVERIFY(!ui().flipBox()->isChecked());
    QCOMPARE(ui().brightnessSlider()->value(), 100);
    QCOMPARE(ui().brightnessSlider()->toolTip(), QStringLiteral("밝기(100): Shift+9"));
    const QImage shown = ui().document()->picture().bitmap();
    // The rendered picture is 24-bit while marker() is RGB32. Images of different formats never
    // compare equal, hence the conversion on the next line.
    QCOMPARE(shown.format(), QImage::Format_RGB888);
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), marker());

    // A reset turns any other kind of graphic into a 24-bit bitmap of its size.
    ui().document()->setPicture(
        std::make_unique<RasterGraphic>(Graphic::Kind::Icon, solid(7, 5, Qt::blue)));
    // All controls already have their default values here, so none of them emits a signal. The
    // conversion to a bitmap must therefore come from the reset itself and not from a control's
    // handler.
    ui().invoke("resetEffects");
    QVERIFY(ui().document()->picture().isBitmap());
    QCOMPARE(ui().document()->picture().bitmap().format(), QImage::Format_RGB888);
    QCOMPARE(ui().document()->picture().size(), QSize(7, 5));
}

void TestMainWindow::settingAnUnchangedBoxRendersNothing() {
    ui().document()->setPicture(marker());
    ui().invertBox()->setChecked(true);
    // The cache key changes when the image is replaced or its pixels are modified. An equal key at
    // the end shows that the very same image is still in place, not just one that looks alike.
    const qint64 key = ui().document()->picture().bitmap().cacheKey();
    QSignalSpy changes(ui().document(), &CanvasDocument::pictureChanged);
    // Both calls set the value the control already has: the box is checked and the slider stands
    // at 100.
    ui().invertBox()->setChecked(true);
    ui().brightnessSlider()->setValue(100);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(ui().document()->picture().bitmap().cacheKey(), key);
}

void TestMainWindow::newKeepsCanvasSizeAndRestorePoint() {
    resizeCanvas(250, 100);
    // The picture is red and the restore point green, so that white after New and green after the
    // restore each have only one possible source.
    ui().document()->setPicture(solid(250, 100, Qt::red));
    keepAsRestorePoint(*ui().document(), solid(250, 100, Qt::green));
    // The box, the flag and the file name are all moved away from their start values, so the
    // checks below can tell that New set them back.
    ui().invertBox()->setChecked(true);
    ui().document()->setOpenedAtCanvasSize(false);
    ui().document()->setFileName(QStringLiteral("/tmp/x.jpg"));

    ui().trigger("newAction");
    QVERIFY(ui().document()->openedAtCanvasSize());
    QVERIFY(!ui().invertBox()->isChecked());
    // The name returns to the untitled one, but the size stays 250×100 instead of going back to
    // the initial 400×220.
    QCOMPARE(window->windowTitle(), QStringLiteral("제목 없음.bmp (250×100)"));
    const QImage surface = ui().document()->canvasSurface();
    QCOMPARE(ui().document()->picture().size(), QSize(250, 100));
    // The last pixel is checked to show that white fills the whole new size. With the inversion
    // still in force it would be black.
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(249, 99), QColor(Qt::white));
    QCOMPARE(surface.size(), QSize(250, 100));

    // New leaves the restore point alone: restoring brings back what it held.
    ui().trigger("restoreAction");
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(0, 0), QColor(Qt::green));
}

void TestMainWindow::captureShowsWhatTheCanvasShows() {
    QImage picture = solid(400, 220, Qt::white);
    picture.setPixelColor(0, 0, Qt::red);
    ui().document()->setPicture(picture);
    // With both effects on, the red corner moves from x 0 to x 399 and turns cyan, and the white
    // rest turns black.
    ui().invertBox()->setChecked(true);
    ui().mirrorBox()->setChecked(true);

    // The capture writes the shown picture, effects included, into the restore point, which is
    // where the following lines look.
    ui().invoke("captureCanvas");
    QCOMPARE(ui().document()->restorePoint().size(), QSize(400, 220));
    QCOMPARE(ui().document()->restorePoint().format(), QImage::Format_RGB32);
    QCOMPARE(ui().document()->restorePoint().pixelColor(399, 0), QColor(Qt::cyan));
    QCOMPARE(ui().document()->restorePoint().pixelColor(0, 0), QColor(Qt::black));

    // A picture smaller than the canvas shows white around it; the capture keeps the restore
    // point's bitmap's pixel format.
    keepAsRestorePoint(*ui().document(),
                       ui().document()->restorePoint().convertToFormat(QImage::Format_RGB888));
    // The new picture appears without the effects chosen above: its pixels stay blue below instead
    // of being inverted to yellow.
    ui().document()->setPicture(solid(10, 10, Qt::blue));
    ui().invoke("captureCanvas");
    QCOMPARE(ui().document()->restorePoint().format(), QImage::Format_RGB888);
    // (9, 9) is the last pixel of the small picture and (10, 10) the first one outside it, so a
    // shift or a stretch of one pixel would show.
    QCOMPARE(ui().document()->restorePoint().pixelColor(9, 9), QColor(Qt::blue));
    QCOMPARE(ui().document()->restorePoint().pixelColor(10, 10), QColor(Qt::white));
}

void TestMainWindow::captureWithHiddenOverlayUsesFitRule() {
    // The picture is exactly twice the canvas in both directions, so fitting it halves each side
    // to 400×220.
    QImage picture = solid(800, 440, Qt::green);
    // The four red pixels form the 2×2 block that shrinks into the single canvas pixel (399, 219).
    // One red pixel alone could be blended with its green neighbours, depending on the scaling.
    picture.setPixelColor(799, 439, Qt::red);
    picture.setPixelColor(798, 439, Qt::red);
    picture.setPixelColor(799, 438, Qt::red);
    picture.setPixelColor(798, 438, Qt::red);
    ui().document()->setPicture(picture);
    ui().document()->setProportional(true);
    // Without the visible overlay, the capture still has to arrive at the fitted size on its own.
    ui().overlay()->hide();
    ui().invoke("captureCanvas");
    QCOMPARE(ui().document()->restorePoint().size(), QSize(400, 220));
    QCOMPARE(ui().document()->restorePoint().pixelColor(399, 219),
             QColor(Qt::red)); // shrunk, not cut
    QCOMPARE(ui().document()->restorePoint().pixelColor(200, 100), QColor(Qt::green));
}

void TestMainWindow::restoreTwiceIsRestoreOnce() {
    keepAsRestorePoint(*ui().document(), marker());
    // A black picture of the same size makes sure that the marker found later was put there by the
    // restore.
    ui().document()->setPicture(solid(3, 3, Qt::black));
    ui().trigger("restoreAction");
    // The second restore must find the restore point as the first one did, so restoring may not
    // use it up or hand over its only image.
    ui().trigger("restoreAction");
    QCOMPARE(ui().document()->picture().bitmap(), marker());
    // The restore point is a copy: drawing on the picture leaves it alone.
    ui().document()->drawOnPicture([](QPainter& p) { p.fillRect(0, 0, 3, 3, Qt::black); });
    QCOMPARE(ui().document()->restorePoint(), marker());
}

void TestMainWindow::clipboardRoundTrip() {
    ui().document()->setPicture(marker());
    ui().trigger("copyAction");
    // New empties the picture in between, so the marker can only come back from the clipboard.
    ui().trigger("newAction");
    ui().trigger("pasteAction");
    // The pasted picture may have another pixel format, so only its pixels are compared.
    QCOMPARE(ui().document()->picture().bitmap().convertToFormat(QImage::Format_RGB32), marker());

    // A picture that is not a bitmap is replaced by an empty bitmap before the copy.
    ui().document()->setPicture(
        std::make_unique<RasterGraphic>(Graphic::Kind::JpegImage, marker()));
    ui().trigger("copyAction");
    QVERIFY(ui().document()->picture().isBitmap());
    QCOMPARE(ui().document()->picture().size(), QSize(0, 0));
}

void TestMainWindow::pasteOfLargePictureKeepsCanvas() {
    QImage big = solid(640, 480, Qt::yellow);
    big.setPixelColor(639, 479, Qt::red);
    QGuiApplication::clipboard()->setImage(big);
    ui().trigger("pasteAction");
    QCOMPARE(ui().document()->picture().size(), QSize(640, 480));
    QCOMPARE(ui().canvasPanel()->size(), QSize(400, 220));
    QCOMPARE(window->windowTitle(), QStringLiteral("제목 없음.bmp (400×220)"));
    QCOMPARE(ui().document()->canvasSurface().size(), QSize(400, 220));
    // The canvas shows the top left part at full scale: its last pixel is still yellow. Had the
    // picture been scaled to fit, the red corner would be near this point.
    QCOMPARE(ui().document()->canvasSurface().pixelColor(399, 219), QColor(Qt::yellow));

    // Clearing first rules out that the image read below is still the one set at the start of the
    // test.
    QGuiApplication::clipboard()->clear();
    ui().trigger("copyAction");
    const QImage copied = QGuiApplication::clipboard()->image();
    // Copying takes the whole picture, including the part beyond the 400×220 canvas.
    QCOMPARE(copied.size(), QSize(640, 480));
    QCOMPARE(copied.pixelColor(639, 479), QColor(Qt::red));

    // Transparency from other programs lands on white.
    QImage clear(2, 2, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    QGuiApplication::clipboard()->setImage(clear);
    ui().trigger("pasteAction");
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(1, 1), QColor(Qt::white));
}

void TestMainWindow::pasteIgnoresNonPictures() {
    ui().document()->setPicture(marker());
    QGuiApplication::clipboard()->setText(QStringLiteral("not a picture"));
    ui().trigger("pasteAction");
    // There is no format conversion in this comparison, so a picture that was converted or rebuilt
    // on the way would fail as well.
    QCOMPARE(ui().document()->picture().bitmap(), marker());

    // Garbage announced as a picture is ignored too.
    auto* data = new QMimeData;
    // The length is given because it counts the bytes: one for the hex escape, which ends before
    // the P, and eleven for the rest. The type promises a picture, so the failure only appears
    // when the data is decoded.
    data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG garbage", 12));
    QGuiApplication::clipboard()->setMimeData(data);
    ui().trigger("pasteAction");
    QCOMPARE(ui().document()->picture().bitmap(), marker());
}

void TestMainWindow::errorText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A full stop is added when the last character sorts after the dot, as the letter t does
    // (U+0074 against U+002E).
    QTest::newRow("letter") << "Cannot open clipboard"
                            << "Cannot open clipboard.";
    QTest::newRow("dot") << "Done."
                         << "Done.";
    // The exclamation mark (U+0021) and the quotation mark (U+0022) in the next row come before
    // the dot, so nothing is added to them.
    QTest::newRow("bang sorts before dot") << "Oops!"
                                           << "Oops!";
    QTest::newRow("quote sorts before dot") << "File \"a\""
                                            << "File \"a\"";
    QTest::newRow("hangul") << "파일 오류"
                            << "파일 오류.";
    // An empty message has no last character to compare and has to stay empty.
    QTest::newRow("empty") << ""
                           << "";
}

void TestMainWindow::errorText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(Application::errorText(message), shown);
}

namespace {

// An object whose event handler fails, as a handler without its own guard would.
class FailingObject : public QObject {
public:
    bool event(QEvent* e) override {
        // Only the user event fails. Everything else goes to QObject, so the object otherwise
        // behaves normally.
        if (e->type() == QEvent::User)
            throw QuilloError(QStringLiteral("Cannot open clipboard"));
        return QObject::event(e);
    }
};

} // namespace

void TestMainWindow::escapedErrorIsShownAndProgramGoesOn() {
    // A handler that asks for the drawing surface of a non-bitmap lets the error escape.
    auto* button = new QPushButton(QStringLiteral("test"), window.get());
    button->show();
    // The wrapper returned by guarded() is what turns the error into a message box. Without it,
    // the error would leave the slot and pass into Qt's signal code.
    connect(button, &QPushButton::clicked, window.get(), Application::guarded([this] {
                ui().document()->setPicture(
                    std::make_unique<RasterGraphic>(Graphic::Kind::JpegImage, marker()));
                ui().document()->drawOnPicture([](QPainter&) {});
            }));
    ErrorBoxReader reader;
    // Arm the reader before the click: the box appears while the click is being handled, and its
    // contents are checked right afterwards without waiting.
    reader.arm();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(reader.critical);
    QCOMPARE(reader.caption, QStringLiteral("Quillo - 제목 없음.bmp (400×220)"));
    // This message already ends in a full stop and is shown unchanged, in line with the rule
    // tested in errorText().
    QCOMPARE(reader.text, QStringLiteral("Can only modify an image if it contains a bitmap."));
    QVERIFY(window->isVisible());

    // The last resort: an event handler without a guard.
    FailingObject failing;
    // A fresh reader is used so that the text of the first box cannot satisfy the checks below.
    ErrorBoxReader lastResort;
    lastResort.arm();
    QEvent event(QEvent::User);
    // sendEvent() calls the handler directly through the application object and does not take
    // ownership, so the event may live on the stack. No guarded() wrapper is involved, which
    // leaves the application's own event delivery to catch the error.
    QCoreApplication::sendEvent(&failing, &event);
    // The thrown message has no full stop, so the dot here shows that this path formats its text
    // too.
    QCOMPARE(lastResort.text, QStringLiteral("Cannot open clipboard."));
    QCOMPARE(lastResort.caption, WindowTitles::applicationTitle(*ui().document()));
}

void TestMainWindow::exitClosesTableAndWindow() {
    // The list needs at least one row, otherwise the empty list after the exit would prove
    // nothing.
    ui().fileList()->prepend(QStringLiteral("/a.bmp"), QStringLiteral("열기"),
                             QDateTime::currentDateTime(), ui().document()->openedAtCanvasSize());
    QCOMPARE(ui().fileList()->count(), 1);
    QTest::mouseClick(ui().exitButton(), Qt::LeftButton);
    QCOMPARE(ui().fileList()->count(), 0);
    QVERIFY(!window->isVisible());
    // Exit also drops the restore point, which exists from the start of the program. The window is
    // only hidden at this point, so its document can still be asked.
    QVERIFY(ui().document()->restorePoint().isNull());
}

int main(int argc, char** argv) {
    // The tests need the program's own application class, for its titles and its error handling,
    // which is why main() is written out instead of using QTEST_MAIN. It must be created before
    // any widget and outlive the test object.
    Application app(argc, argv);
    TestMainWindow test;
    // Tells Qt Test where this source lies, so that test data can be looked up relative to it.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
