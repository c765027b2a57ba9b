/*
 * Drives a real main window through Qt Test and checks what the user would see: titles, tool tips,
 * geometry, rendered pixels, clipboard contents and error boxes. Qt Test builds a new form before
 * a test function, or before each of its data rows, and destroys it afterwards, so state set on
 * the form does not leak from one case to the next. The tests act through clicks, slider values or
 * direct calls on the form, then read back its members, the shown picture, the unrendered source
 * picture and the scratch bitmap. The system clipboard is shared between tests, so those that
 * paste fill it first. The program starts its own application object, because error display and
 * the application title depend on it.
 */
#include "app/FileNameRules.h"
#include "app/QuilloApplication.h"
#include "app/TQuilloMainForm.h"
#include "base/QuilloError.h"
#include "canvas/PaintBox.h"
#include "canvas/PictureView.h"
#include "canvas/RasterGraphic.h"
#include "files/MemoryDB.h"
#include "magnifier/Magnifier.h"
#include "tests/support/ErrorBoxReader.h"
#include "widgets/ColorPanel.h"
#include "widgets/FlatImageButton.h"
#include "widgets/ImageSlider.h"
#include "widgets/MountGradient.h"
#include "widgets/SizeHandle.h"

#include "widgets/DataGrid.h"
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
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

// The format matters as much as the pixels: QImage's == also compares formats, so a picture held
// in another format must be converted to Format_RGB32 before it is compared with one of these.
QImage solid(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A 3 × 3 picture with one red pixel in the top-left corner on white.
QImage marker() {
    // One odd pixel in a corner is enough to tell a mirror from a flip, since each sends it to a
    // different corner.
    QImage image = solid(3, 3, Qt::white);
    image.setPixelColor(0, 0, Qt::red);
    return image;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. A slot whose name ends in _data is not run as a test; it supplies the rows for the slot of
// the same name without the suffix. init and cleanup run around each row, not just around each
// function.
class TestMainForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void startState();
    void windowFrameAndGeometry_data();
    void windowFrameAndGeometry();
    void windowedControlsLieAboveImageButtons();
    void tabOrderFollowsTheDefinition();
    void updateTitlesNames_data();
    void updateTitlesNames();
    void captionFollowsCanvasSize();
    void effectControls_data();
    void effectControls();
    void drawingWhileInvertedBecomesPartOfPicture();
    void resetFormRunsEachChangedControl();
    void settingAnUnchangedBoxRendersNothing();
    void newKeepsCanvasSizeAndScratch();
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
    // Owned here and rebuilt by init. Pointers to its widgets are dead after cleanup, so keep none
    // across test functions.
    std::unique_ptr<TQuilloMainForm> form;
    // A plain member, not a slot, so Qt Test does not take it for a test.
    void resizeCanvas(int w, int h);
};

// Waiting for exposure matters because later checks depend on painting and on what is on the
// screen. If the wait fails, Qt Test skips the test function and still calls cleanup.
void TestMainForm::init() {
    form = std::make_unique<TQuilloMainForm>();
    form->showCentered();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

// Destroys the form before init builds the next one. Without this, the assignment in init would
// construct the new form while the old one still existed, and two main windows would be alive for
// a moment.
void TestMainForm::cleanup() {
    form.reset();
}

void TestMainForm::resizeCanvas(int w, int h) {
    form->MainPanel->resize(w, h);
    // Resizing alone leaves the panel's children at their old geometry until the event loop
    // handles the layout request. Activating the layout applies the new size at once, so a test
    // can check sizes on the next line.
    form->MainPanel->layout()->activate();
}

// Pins the values a new form starts with. Other tests build on them, above all the 400×220 canvas,
// the untitled name and the brightness of 100, so a changed default shows up here first.
void TestMainForm::startState() {
    QCOMPARE(form->windowTitle(), QStringLiteral("제목 없음.bmp (400×220)"));
    QCOMPARE(form->ApplicationTitle, QStringLiteral("Quillo - 제목 없음.bmp (400×220)"));
    QCOMPARE(QuilloApplication::applicationTitle(), form->ApplicationTitle);
    QCOMPARE(form->QuilloTrayIcon->toolTip(), form->ApplicationTitle);
    QCOMPARE(form->SaveBmpDialogFileName, QStringLiteral("제목 없음.bmp"));
    QCOMPARE(form->SaveJpgDialogFileName, QStringLiteral("제목 없음.jpg"));
    QCOMPARE(form->SliderX->toolTip(), QStringLiteral("넓이: 400"));
    QCOMPARE(form->SliderY->toolTip(), QStringLiteral("높이: 220"));
    QCOMPARE(form->BrightSlider->toolTip(), QStringLiteral("밝기(100): Shift+9"));
    QVERIFY(form->OpenAtCanvasSize);
    QVERIFY(!form->SizeHandleDragging);
    QCOMPARE(form->ScratchBitmap.size(), QSize(400, 220));
    QCOMPARE(form->ScratchBitmap.format(), QImage::Format_RGB32);
    QCOMPARE(form->Zoom->ZoomLevel(), 50);
    QVERIFY(!form->Zoom->Active());
    QVERIFY(!form->MyImage->Proportional());
    QCOMPARE(form->MyPaintBox->pen.penWidth, 1);
    QCOMPARE(form->ModeButton->property("tag").toInt(), 1);
    QCOMPARE(form->PenWidthComboBox->currentText(), QStringLiteral("1"));
    QCOMPARE(form->PenWidthComboBox->count(), 29);
    QCOMPARE(form->ZoomComboBox->currentText(), QStringLiteral("200"));
    QCOMPARE(form->PenStyleComboBox->currentText(), QStringLiteral("──────────"));
    QCOMPARE(form->BrushStyleComboBox->currentText(), QStringLiteral("■"));

    // No widget has the application focus until the window is active, so this wait must come
    // before the focus check. The QTRY checks below keep processing events until the value fits or
    // the time runs out.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTRY_COMPARE(QApplication::focusWidget(), form->MainPanel);
    // The first repaint gives the empty picture a white bitmap of the canvas size.
    QTRY_COMPARE(form->MyImage->Picture().size(), QSize(400, 220));
}

// Rectangles are x, y, width and height relative to the parent widget. The canvas pieces fit
// together: the panel ends at x 400 and y 220, which is where SliderY and SizePanel begin.
void TestMainForm::windowFrameAndGeometry_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("MainPanel") << "MainPanel" << QRect(0, 0, 400, 220);
    QTest::newRow("SaveBmpButton") << "SaveBmpButton" << QRect(6, 232, 95, 71);
    QTest::newRow("ModeButton") << "ModeButton" << QRect(347, 261, 54, 42);
    QTest::newRow("BrightSlider") << "BrightSlider" << QRect(408, 89, 152, 24);
    QTest::newRow("ColorPanel") << "ColorPanel" << QRect(408, 116, 152, 162);
    QTest::newRow("FillColorRadioButton") << "FillColorRadioButton" << QRect(413, 72, 107, 17);
    QTest::newRow("Zoom") << "Zoom" << QRect(565, 0, 161, 278);
    QTest::newRow("FilesDBUltimGrid") << "FilesDBUltimGrid" << QRect(0, 309, 564, 119);
    QTest::newRow("SliderY") << "SliderY" << QRect(400, 0, 4, 220);
    QTest::newRow("SizePanel") << "SizePanel" << QRect(400, 220, 8, 8);
    QTest::newRow("BrushStyleComboBox") << "BrushStyleComboBox" << QRect(517, 280, 43, 21);
    // Reaches beyond the form on all sides: it runs from -200 to 749 across and from -200 to 509
    // down, while the form measures 564×309.
    QTest::newRow("BackGroundGradient") << "BackGroundGradient" << QRect(-200, -200, 950, 710);
}

void TestMainForm::windowFrameAndGeometry() {
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    // Built inside the test because the form, and so each pointer, is new for every row. A row
    // name without an entry makes at() throw, so add a new control in both places.
    const std::map<QString, QWidget*> controls = {
        {"MainPanel", form->MainPanel},
        {"SaveBmpButton", form->SaveBmpButton},
        {"ModeButton", form->ModeButton},
        {"BrightSlider", form->BrightSlider},
        {"ColorPanel", static_cast<QWidget*>(form->ColorPanel)},
        {"FillColorRadioButton", static_cast<QWidget*>(form->FillColorRadioButton)},
        {"Zoom", static_cast<QWidget*>(form->Zoom)},
        {"FilesDBUltimGrid", static_cast<QWidget*>(form->FilesDBUltimGrid)},
        {"SliderY", static_cast<QWidget*>(form->SliderY)},
        {"SizePanel", form->SizePanel},
        {"BrushStyleComboBox", form->BrushStyleComboBox},
        {"BackGroundGradient", static_cast<QWidget*>(form->BackGroundGradient)}};
    QCOMPARE(controls.at(control)->geometry(), geometry);
    QCOMPARE(form->size(), QSize(564, 309));
    // Equal minimum and maximum sizes mean that the user cannot resize the window, which fits the
    // absent maximize button.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
}

void TestMainForm::windowedControlsLieAboveImageButtons() {
    // FilesButton lies partly under ModeButton: only its right 5 columns and bottom 5 rows show.
    QCOMPARE(form->childAt(395, 300), form->ModeButton);
    // ModeButton covers x 347 to 400 and y 261 to 302. The point (395, 300) is inside it, x 403 is
    // past its right edge, and y 306 in the next check is past its bottom edge.
    QCOMPARE(form->childAt(403, 300), static_cast<QWidget*>(form->FilesButton));
    QCOMPARE(form->childAt(395, 306), static_cast<QWidget*>(form->FilesButton));
    // The overlay lies above the view and receives the mouse.
    QCOMPARE(form->childAt(100, 100), static_cast<QWidget*>(form->MyPaintBox));
}

void TestMainForm::tabOrderFollowsTheDefinition() {
    const QList<QWidget*> expected = {form->SaveBmpButton, form->SaveJpgButton, form->ExitButton,
                                      form->OpenButton,    form->NewButton,     form->ModeButton};
    QWidget* w = form->MainPanel;
    // The focus chain links all widgets of the window, including those that take no focus. Just
    // the ones that are not direct children of the form are skipped, so a direct child placed
    // between two expected buttons fails the comparison.
    for (QWidget* next : expected) {
        w = w->nextInFocusChain();
        // Skip focus proxies and internal children, such as the editable box's line edit.
        while (w->parentWidget() != form.get())
            w = w->nextInFocusChain();
        QCOMPARE(w, next);
    }
}

void TestMainForm::updateTitlesNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bmp");
    QTest::addColumn<QString>("jpg");
    QTest::newRow("windows path") << "C:\\pics\\cat.jpg"
                                  << "C:\\pics\\cat.bmp"
                                  << "C:\\pics\\cat.jpg";
    // The dot here belongs to the folder, as a separator follows it. Cutting at the last dot of
    // the whole string would give C:\my.bmp; instead the name has no extension and one is added.
    QTest::newRow("dotted windows folder") << "C:\\my.pics\\cat"
                                           << "C:\\my.pics\\cat.bmp"
                                           << "C:\\my.pics\\cat.jpg";
    QTest::newRow("dotted linux folder") << "/home/me/my.pics/cat"
                                         << "/home/me/my.pics/cat.bmp"
                                         << "/home/me/my.pics/cat.jpg";
    // The cut is at the second dot: /p/a.b.jpeg loses .jpeg, and /p/a.b then gets the new
    // extension.
    QTest::newRow("last dot wins") << "/p/a.b.jpeg"
                                   << "/p/a.b.bmp"
                                   << "/p/a.b.jpg";
    QTest::newRow("untitled") << "제목 없음.bmp"
                              << "제목 없음.bmp"
                              << "제목 없음.jpg";
    // A name with neither a dot nor a slash: the extension goes after the whole of it, drive
    // letter included.
    QTest::newRow("drive only") << "C:cat"
                                << "C:cat.bmp"
                                << "C:cat.jpg";
}

void TestMainForm::updateTitlesNames() {
    QFETCH(QString, name);
    QFETCH(QString, bmp);
    QFETCH(QString, jpg);
    // Setting the name changes no title by itself; UpdateTitles derives both dialog names, the
    // caption and the tray tool tip from it. The caption shows the name in full, folder included.
    form->CurrentFileName = name;
    form->UpdateTitles();
    QCOMPARE(form->SaveBmpDialogFileName, bmp);
    QCOMPARE(form->SaveJpgDialogFileName, jpg);
    QCOMPARE(form->windowTitle(), name + QStringLiteral(" (400×220)"));
    QCOMPARE(form->QuilloTrayIcon->toolTip(), QStringLiteral("Quillo - ") + form->windowTitle());
}

void TestMainForm::captionFollowsCanvasSize() {
    // The canvas is resized before UpdateTitles, which puts the size at that moment into the
    // caption.
    resizeCanvas(300, 150);
    form->CurrentFileName = QStringLiteral("/home/me/pics/cat.jpg");
    form->UpdateTitles();
    QCOMPARE(form->windowTitle(), QStringLiteral("/home/me/pics/cat.jpg (300×150)"));
    QCOMPARE(form->ApplicationTitle, QStringLiteral("Quillo - /home/me/pics/cat.jpg (300×150)"));
}

void TestMainForm::effectControls_data() {
    QTest::addColumn<bool>("invert");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<bool>("flip");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<QPoint>("redAt");     // where the marker pixel ends up
    QTest::addColumn<QColor>("marker");    // its colour there
    QTest::addColumn<QColor>("elsewhere"); // the colour of the white pixels
    QTest::newRow("none") << false << false << false << 100 << QPoint(0, 0) << QColor(255, 0, 0)
                          << QColor(255, 255, 255);
    // The picture is 3 pixels wide, so mirroring sends x to 2 - x and the marker goes from (0, 0)
    // to (2, 0). Flipping does the same with y.
    QTest::newRow("mirror") << false << true << false << 100 << QPoint(2, 0) << QColor(255, 0, 0)
                            << QColor(255, 255, 255);
    QTest::newRow("flip") << false << false << true << 100 << QPoint(0, 2) << QColor(255, 0, 0)
                          << QColor(255, 255, 255);
    QTest::newRow("invert") << true << false << false << 100 << QPoint(0, 0) << QColor(0, 255, 255)
                            << QColor(0, 0, 0);
    // 255 × 50 / 100 is 127.5 and becomes 128.
    QTest::newRow("brightness 50") << false << false << false << 50 << QPoint(0, 0)
                                   << QColor(128, 0, 0) << QColor(128, 128, 128);
    // 255 × 99 / 100 is 252.45, yet 253 is expected: a fraction goes up, not to the nearest whole
    // number. Plain rounding would pass the row for 50 and fail here.
    QTest::newRow("brightness 99") << false << false << false << 99 << QPoint(0, 0)
                                   << QColor(253, 0, 0) << QColor(253, 253, 253);
    QTest::newRow("brightness 0") << false << false << false << 0 << QPoint(0, 0) << QColor(0, 0, 0)
                                  << QColor(0, 0, 0);
    // Fixes the order of the effects: darkening comes first and makes everything black, then
    // inverting makes it white. The other way round the result would be black.
    QTest::newRow("brightness 0 inverted") << true << false << false << 0 << QPoint(0, 0)
                                           << QColor(255, 255, 255) << QColor(255, 255, 255);
    // White is darkened to 128 and then inverted to 255 - 128 = 127. The red marker becomes (128,
    // 0, 0), then (127, 255, 255), and moves to the opposite corner (2, 2).
    QTest::newRow("all") << true << true << true << 50 << QPoint(2, 2) << QColor(127, 255, 255)
                         << QColor(127, 127, 127);
}

void TestMainForm::effectControls() {
    QFETCH(bool, invert);
    QFETCH(bool, mirror);
    QFETCH(bool, flip);
    QFETCH(int, brightness);
    QFETCH(QPoint, redAt);
    QFETCH(QColor, marker);
    QFETCH(QColor, elsewhere);

    // The leading :: reaches the helper function, because the colour fetched above is also called
    // marker and hides it.
    form->MyImage->Picture().setBitmap(::marker());
    // Clicks on the real boxes, and the slider as the user's value change.
    if (invert)
        QTest::mouseClick(form->InvertedCheckBox, Qt::LeftButton, {}, QPoint(5, 8));
    if (mirror)
        QTest::mouseClick(form->MirroredCheckBox, Qt::LeftButton, {}, QPoint(5, 8));
    if (flip)
        QTest::mouseClick(form->FlippedCheckBox, Qt::LeftButton, {}, QPoint(5, 8));
    // A slider emits valueChanged just when its value differs. In rows with 100 nothing runs here,
    // and the tool tip checked below is still the one from the start.
    form->BrightSlider->setValue(brightness);

    QCOMPARE(form->InvertedCheckBox->isChecked(), invert);
    const QImage shown = form->MyImage->Picture().bitmap();
    QCOMPARE(shown.size(), QSize(3, 3));
    QCOMPARE(shown.pixelColor(redAt), marker);
    // (1, 1) is the centre, which mirroring and flipping leave in place, so it is a white pixel of
    // the source in each row.
    QCOMPARE(shown.pixelColor(1, 1), elsewhere);
    QCOMPARE(form->BrightSlider->toolTip(), QStringLiteral("밝기(%1): Shift+9").arg(brightness));
    // The source keeps the unrendered picture.
    QCOMPARE(form->MyImage->SourcePicture().bitmap().pixelColor(0, 0), QColor(Qt::red));
}

// Drawing goes onto the picture as shown, and that result becomes the new source. The test follows
// two pixels: (5, 5), which is not drawn on, and (5, 10), which lies on the red line.
void TestMainForm::drawingWhileInvertedBecomesPartOfPicture() {
    form->MyImage->Picture().setBitmap(solid(20, 20, Qt::white));
    form->InvertedCheckBox->setChecked(true);
    QCOMPARE(form->MyImage->Picture().bitmap().pixelColor(5, 5), QColor(Qt::black));

    form->MyImage->Canvas().draw([](QPainter& p) { p.fillRect(0, 10, 20, 1, Qt::red); });
    QCOMPARE(form->MyImage->SourcePicture().bitmap().pixelColor(5, 10), QColor(Qt::red));

    // If the source still held the original white, unticking would bring white back at (5, 5).
    // Black shows that the drawing turned the inverted pixels into the source.
    form->InvertedCheckBox->setChecked(false);
    QCOMPARE(form->MyImage->Picture().bitmap().pixelColor(5, 5), QColor(Qt::black));
    QCOMPARE(form->MyImage->Picture().bitmap().pixelColor(5, 10), QColor(Qt::red));
    // Inverting now starts from the new source, so black becomes white and the red line becomes
    // cyan.
    form->InvertedCheckBox->setChecked(true);
    QCOMPARE(form->MyImage->Picture().bitmap().pixelColor(5, 5), QColor(Qt::white));
    QCOMPARE(form->MyImage->Picture().bitmap().pixelColor(5, 10), QColor(Qt::cyan));
}

void TestMainForm::resetFormRunsEachChangedControl() {
    form->MyImage->Picture().setBitmap(marker());
    form->InvertedCheckBox->setChecked(true);
    form->FlippedCheckBox->setChecked(true);
    form->BrightSlider->setValue(40);

    // The spies are made after the controls were changed, so they count just what the reset itself
    // emits: one signal for a control that was away from its default, none for the mirror box,
    // which was never ticked.
    QSignalSpy inverted(form->InvertedCheckBox, &QCheckBox::toggled);
    QSignalSpy mirrored(form->MirroredCheckBox, &QCheckBox::toggled);
    QSignalSpy slider(form->BrightSlider, &QSlider::valueChanged);
    form->ApplyPictureEffects(true, nullptr);
    QCOMPARE(inverted.count(), 1);
    QCOMPARE(mirrored.count(), 0);
    QCOMPARE(slider.count(), 1);
    QVERIFY(!form->InvertedCheckBox->isChecked());
    QVERIFY(!form->FlippedCheckBox->isChecked());
    QCOMPARE(form->BrightSlider->value(), 100);
    QCOMPARE(form->BrightSlider->toolTip(), QStringLiteral("밝기(100): Shift+9"));
    const QImage shown = form->MyImage->Picture().bitmap();
    QCOMPARE(shown.format(), QImage::Format_RGB888);
    // The reset leaves a 24-bit picture while marker() is 32-bit. Without the conversion the
    // comparison would fail on the format although the pixels are equal.
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), marker());

    // A reset turns any other kind of graphic into a 24-bit bitmap of its size.
    form->MyImage->Picture().setGraphic(
        std::make_unique<RasterGraphic>(Graphic::Kind::Icon, solid(7, 5, Qt::blue)));
    // The controls are already at their defaults, so no control change can trigger the work. The
    // conversion has to come from the reset call itself.
    form->ApplyPictureEffects(true, nullptr);
    QVERIFY(form->MyImage->Picture().isBitmap());
    QCOMPARE(form->MyImage->Picture().bitmap().format(), QImage::Format_RGB888);
    QCOMPARE(form->MyImage->Picture().size(), QSize(7, 5));
}

void TestMainForm::settingAnUnchangedBoxRendersNothing() {
    form->MyImage->Picture().setBitmap(marker());
    form->InvertedCheckBox->setChecked(true);
    // The cache key changes when image data is replaced or modified. Comparing it catches a
    // needless rendering even when the pixels come out the same.
    const qint64 key = form->MyImage->Picture().bitmap().cacheKey();
    QSignalSpy changes(form->MyImage, &PictureView::pictureChanged);
    form->InvertedCheckBox->setChecked(true);
    form->BrightSlider->setValue(100);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(form->MyImage->Picture().bitmap().cacheKey(), key);
}

void TestMainForm::newKeepsCanvasSizeAndScratch() {
    resizeCanvas(250, 100);
    form->MyImage->Picture().setBitmap(solid(250, 100, Qt::red));
    form->ScratchBitmap = solid(250, 100, Qt::green);
    form->InvertedCheckBox->setChecked(true);
    // Set to the opposite of what New must leave behind; the flag starts as true, so otherwise the
    // check below would prove nothing.
    form->OpenAtCanvasSize = false;
    form->CurrentFileName = QStringLiteral("/tmp/x.jpg");

    form->NewButtonClick();
    QVERIFY(form->OpenAtCanvasSize);
    QVERIFY(!form->InvertedCheckBox->isChecked());
    QCOMPARE(form->windowTitle(), QStringLiteral("제목 없음.bmp (250×100)"));
    // Keep this ahead of the picture checks. An empty picture gets its white bitmap on repaint,
    // and nothing in this test waits for one.
    const QImage surface = form->MyPaintBox->surface();
    QCOMPARE(form->MyImage->Picture().size(), QSize(250, 100));
    // (249, 99) is the last pixel of the 250×100 canvas, so the white must reach the far corner.
    QCOMPARE(form->MyImage->Picture().bitmap().pixelColor(249, 99), QColor(Qt::white));
    QCOMPARE(surface.size(), QSize(250, 100));

    // New leaves the scratch bitmap alone: restoring brings back what it held.
    form->RestorePictureFromScratch();
    QCOMPARE(form->MyImage->Picture().bitmap().pixelColor(0, 0), QColor(Qt::green));
}

void TestMainForm::captureShowsWhatTheCanvasShows() {
    QImage picture = solid(400, 220, Qt::white);
    picture.setPixelColor(0, 0, Qt::red);
    form->MyImage->Picture().setBitmap(picture);
    form->InvertedCheckBox->setChecked(true);
    form->MirroredCheckBox->setChecked(true);

    form->CaptureCanvasFromScreen();
    QCOMPARE(form->AnchorPoint, form->mapToGlobal(QPoint(0, 0)));
    QCOMPARE(form->ScratchBitmap.size(), QSize(400, 220));
    QCOMPARE(form->ScratchBitmap.format(), QImage::Format_RGB32);
    // Mirroring sends x 0 to 399 - 0 = 399, and inverting turns red into cyan. The white rest
    // shows as black.
    QCOMPARE(form->ScratchBitmap.pixelColor(399, 0), QColor(Qt::cyan));
    QCOMPARE(form->ScratchBitmap.pixelColor(0, 0), QColor(Qt::black));

    // A picture smaller than the canvas shows white around it; the capture keeps the scratch
    // bitmap's pixel format.
    form->ScratchBitmap = form->ScratchBitmap.convertToFormat(QImage::Format_RGB888);
    // Both boxes are still ticked, yet blue is expected and not its inverse, yellow: assigning a
    // picture directly does not run the effects on it.
    form->MyImage->Picture().setBitmap(solid(10, 10, Qt::blue));
    form->CaptureCanvasFromScreen();
    QCOMPARE(form->ScratchBitmap.format(), QImage::Format_RGB888);
    // (9, 9) is the last pixel of the 10×10 picture, and (10, 10) is the first one diagonally
    // outside it.
    QCOMPARE(form->ScratchBitmap.pixelColor(9, 9), QColor(Qt::blue));
    QCOMPARE(form->ScratchBitmap.pixelColor(10, 10), QColor(Qt::white));
}

void TestMainForm::captureWithHiddenOverlayUsesFitRule() {
    // The picture is twice the canvas size both ways, so it shrinks by exactly half. The four red
    // pixels at x 798 to 799 and y 438 to 439 fall together on (399, 219), which stays pure red
    // even if the scaling averages neighbours. A single red pixel could come out mixed with green.
    QImage picture = solid(800, 440, Qt::green);
    picture.setPixelColor(799, 439, Qt::red);
    picture.setPixelColor(798, 439, Qt::red);
    picture.setPixelColor(799, 438, Qt::red);
    picture.setPixelColor(798, 438, Qt::red);
    form->MyImage->Picture().setBitmap(picture);
    form->MyImage->setProportional(true);
    form->MyPaintBox->hide();
    form->CaptureCanvasFromScreen();
    QCOMPARE(form->ScratchBitmap.size(), QSize(400, 220));
    QCOMPARE(form->ScratchBitmap.pixelColor(399, 219), QColor(Qt::red)); // shrunk, not cut
    QCOMPARE(form->ScratchBitmap.pixelColor(200, 100), QColor(Qt::green));
}

// The second restore would expose a restore that swaps the two pictures or uses up the scratch
// bitmap.
void TestMainForm::restoreTwiceIsRestoreOnce() {
    form->ScratchBitmap = marker();
    form->MyImage->Picture().setBitmap(solid(3, 3, Qt::black));
    form->RestorePictureFromScratch();
    form->RestorePictureFromScratch();
    QCOMPARE(form->MyImage->Picture().bitmap(), marker());
    // The scratch bitmap is a copy: drawing on the picture leaves it alone.
    form->MyImage->Canvas().draw([](QPainter& p) { p.fillRect(0, 0, 3, 3, Qt::black); });
    QCOMPARE(form->ScratchBitmap, marker());
}

void TestMainForm::clipboardRoundTrip() {
    form->MyImage->Picture().setBitmap(marker());
    form->CopyPictureToClipboard();
    // New wipes the picture between copy and paste. Without it the comparison would pass even if
    // the paste did nothing.
    form->NewButtonClick();
    form->PastePictureFromClipboard();
    QCOMPARE(form->MyImage->Picture().bitmap().convertToFormat(QImage::Format_RGB32), marker());

    // A picture that is not a bitmap is replaced by an empty bitmap before the copy.
    form->MyImage->Picture().setGraphic(
        std::make_unique<RasterGraphic>(Graphic::Kind::JpegImage, marker()));
    form->CopyPictureToClipboard();
    QVERIFY(form->MyImage->Picture().isBitmap());
    QCOMPARE(form->MyImage->Picture().size(), QSize(0, 0));
}

void TestMainForm::pasteOfLargePictureKeepsCanvas() {
    QImage big = solid(640, 480, Qt::yellow);
    big.setPixelColor(639, 479, Qt::red);
    // Puts the picture on the clipboard as another program would, without going through the form's
    // own copy.
    QGuiApplication::clipboard()->setImage(big);
    form->PastePictureFromClipboard();
    QCOMPARE(form->MyImage->Picture().size(), QSize(640, 480));
    QCOMPARE(form->MainPanel->size(), QSize(400, 220));
    QCOMPARE(form->windowTitle(), QStringLiteral("제목 없음.bmp (400×220)"));
    QCOMPARE(form->MyPaintBox->surface().size(), QSize(400, 220));
    QCOMPARE(form->MyPaintBox->surface().pixelColor(399, 219), QColor(Qt::yellow));

    // Cleared so that the image read back can come from nothing but the copy. It must have all
    // 640×480 pixels, not just the 400×220 that fit the canvas.
    QGuiApplication::clipboard()->clear();
    form->CopyPictureToClipboard();
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(640, 480));
    QCOMPARE(copied.pixelColor(639, 479), QColor(Qt::red));

    // Transparency from other programs lands on white.
    QImage clear(2, 2, QImage::Format_ARGB32);
    // Fully transparent pixels have zero colour values, so simply dropping the alpha channel would
    // turn them black.
    clear.fill(Qt::transparent);
    QGuiApplication::clipboard()->setImage(clear);
    form->PastePictureFromClipboard();
    QCOMPARE(form->MyImage->Picture().bitmap().pixelColor(1, 1), QColor(Qt::white));
}

void TestMainForm::pasteIgnoresNonPictures() {
    form->MyImage->Picture().setBitmap(marker());
    QGuiApplication::clipboard()->setText(QStringLiteral("not a picture"));
    form->PastePictureFromClipboard();
    QCOMPARE(form->MyImage->Picture().bitmap(), marker());

    // Garbage announced as a picture is ignored too.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), QByteArray("\x89PNG garbage", 12));
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    form->PastePictureFromClipboard();
    QCOMPARE(form->MyImage->Picture().bitmap(), marker());
}

// The rows fix when a full stop is added: when the last character sorts after the dot. Letters and
// Hangul do, while the dot itself, the exclamation mark (33 against 46 for the dot) and the
// quotation mark (34) do not. An empty message has no last character and stays empty.
void TestMainForm::errorText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Cannot open clipboard"
                            << "Cannot open clipboard.";
    QTest::newRow("dot") << "Done."
                         << "Done.";
    QTest::newRow("bang sorts before dot") << "Oops!"
                                           << "Oops!";
    QTest::newRow("quote sorts before dot") << "File \"a\""
                                            << "File \"a\"";
    QTest::newRow("hangul") << "파일 오류"
                            << "파일 오류.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMainForm::errorText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(QuilloApplication::errorText(message), shown);
}

namespace {

// An object whose event handler fails, as a handler without its own guard would.
class FailingObject : public QObject {
public:
    // Throws for the User type alone. Other events take the normal path, so the object can be
    // created and destroyed without trouble.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw QuilloError(QStringLiteral("Cannot open clipboard"));
        return QObject::event(e);
    }
};

} // namespace

void TestMainForm::escapedErrorIsShownAndProgramGoesOn() {
    // A handler that asks for the drawing surface of a non-bitmap lets the error escape.
    auto* button = new QPushButton(QStringLiteral("test"), form.get());
    // A child added to a parent that is already visible starts hidden, so it has to be shown
    // before it can be clicked. The form owns the button and deletes it in cleanup.
    button->show();
    connect(button, &QPushButton::clicked, form.get(), QuilloApplication::guarded([this] {
                form->MyImage->Picture().setGraphic(
                    std::make_unique<RasterGraphic>(Graphic::Kind::JpegImage, marker()));
                form->MyImage->Canvas();
            }));
    ErrorBoxReader reader;
    // Must come before the click: the handler, the thrown error and its box all run inside
    // mouseClick, so arming afterwards would be too late.
    reader.arm();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(reader.critical);
    QCOMPARE(reader.caption, QStringLiteral("Quillo - 제목 없음.bmp (400×220)"));
    QCOMPARE(reader.text, QStringLiteral("Can only modify an image if it contains a bitmap."));
    // The error ends the handler and not the program; the window is still open.
    QVERIFY(form->isVisible());

    // The last resort: an event handler without a guard.
    FailingObject failing;
    ErrorBoxReader lastResort;
    lastResort.arm();
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    // With postEvent it would have to be allocated on the heap.
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&failing, &event);
    QCOMPARE(lastResort.text, QStringLiteral("Cannot open clipboard."));
    QCOMPARE(lastResort.caption, form->ApplicationTitle);
}

void TestMainForm::exitClosesTableAndWindow() {
    QVERIFY(form->MemoryDB->Active());
    QTest::mouseClick(form->ExitButton, Qt::LeftButton);
    // The form object outlives the exit click, which closes the window without deleting it. These
    // checks read its members, and cleanup destroys it later.
    QVERIFY(!form->MemoryDB->Active());
    QVERIFY(!form->isVisible());
    QVERIFY(form->ScratchBitmap.isNull());
}

// Written by hand because QTEST_MAIN would create a plain QApplication, without the title and
// error handling that the tests check. The application is declared before the test object, so it
// exists before the first widget and is destroyed after the last. The exit code comes from qExec
// and is non-zero when a test fails.
int main(int argc, char** argv) {
    QuilloApplication app(argc, argv);
    TestMainForm test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainform.moc"
