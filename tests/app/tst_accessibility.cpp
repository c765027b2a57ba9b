// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"
#include "app/MainWindow.h"
#include "magnifier/AccessibleMagnifier.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/TestImages.h"
#include "tools/DrawingTool.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <memory>

namespace {

// Qt builds the interface on first request and keeps it in a cache that owns it, so tests must not
// delete the result and may hold it while the widget lives. The result is null when the object is
// null or has no interface.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// One precomposed syllable (U+AC00 to U+D7A3) is enough, so mixed text such as "JPG 저장 (J)"
// passes. Empty text, digits and standalone jamo do not.
bool hasHangul(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; });
}

QString focusName() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(nothing)");
}

// A key as the platform delivers it: the press to the control with the focus, the release to
// the one that has it afterwards.
void typeKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY2(target, "nothing has the keyboard focus");
        QKeyEvent event(type, key, modifiers);
        QApplication::sendEvent(target, &event);
    }
}

// The window's tab stops from the first control on, in the expanded layout with the file list
// shown and the line tool selected.
const QStringList allTabStops = {
    "saveBmpButton", "saveJpgButton",     "exitButton",       "openButton",
    "newButton",     "layoutButton",      "penWidthBox",      "openBasisLed",
    "aboutButton",   "lineToolButton",    "invertBox",        "mirrorBox",
    "flipBox",       "helpButton",        "brightnessSlider", "DefaultColorButton",
    "colorPanel",    "CustomColorButton", "penStyleBox",      "brushPatternBox",
    "magnifier",     "zoomBox",           "magnifierButton",  "fileListButton",
    "fileListView",  "widthSlider",       "heightSlider",     "sizeHandle"};

// Qt's accessibility switched on, as a screen reader switches it on, with the events it would
// hear going to `handler` instead.
class ScreenReaderListening {
public:
    explicit ScreenReaderListening(QAccessible::UpdateHandler handler)
        : m_accessibility(QGuiApplicationPrivate::platformIntegration()->accessibility()),
          m_previous(QAccessible::installUpdateHandler(handler)) {
        m_accessibility->setActive(true);
    }
    ~ScreenReaderListening() {
        m_accessibility->setActive(false);
        QAccessible::installUpdateHandler(m_previous);
    }
    ScreenReaderListening(const ScreenReaderListening&) = delete;
    ScreenReaderListening& operator=(const ScreenReaderListening&) = delete;

private:
    QPlatformAccessibility* m_accessibility;
    QAccessible::UpdateHandler m_previous;
};

// What a screen reader is told of the focus moving within the colour panel: the child the event
// names, as the reader would ask for it while the event is handled.
QList<QAccessibleInterface*> panelFocusEvents;
void notePanelFocus(QAccessibleEvent* event) {
    if (event->type() == QAccessible::Focus && event->object() &&
        event->object()->objectName() == u"colorPanel")
        panelFocusEvents.append(event->accessibleInterface());
}

QStringList without(QStringList stops, const QStringList& left) {
    for (const QString& name : left)
        stops.removeAll(name);
    return stops;
}

} // namespace

class TestAccessibility : public QObject, MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void tabWalksTheControlsInOrder_data();
    void tabWalksTheControlsInOrder();
    void controlsAreNamedForTheirPurpose_data();
    void controlsAreNamedForTheirPurpose();
    void toolAndEffectBoxesStandWhereTheLayoutPutsThem_data();
    void toolAndEffectBoxesStandWhereTheLayoutPutsThem();
    void slidersReadAndTakeTheirValues_data();
    void slidersReadAndTakeTheirValues();
    void sizeControlsFollowKeysAndScreenReadersAsADrag_data();
    void sizeControlsFollowKeysAndScreenReadersAsADrag();
    void listItemsReadInWords_data();
    void listItemsReadInWords();
    void typedPenWidthReadsAsTheItemItNames();
    void canvasIsAGraphicOfItsSize();
    void magnifierIsAGraphicOfWhatItShows();
    void colorCellsAreNamedChoices();
    void ledReadsAndTogglesItsState();
    void keysClickTheReachedButtons_data();
    void keysClickTheReachedButtons();
    void arrowsChooseWithinTheToolGroup();
    void fileListRowReadsAsOneEntry();
    void fileListColumnsReadByPurpose_data();
    void fileListColumnsReadByPurpose();

private:
};

void TestAccessibility::init() {
    QVERIFY(openWindow());
}

void TestAccessibility::cleanup() {
    closeWindow();
}

void TestAccessibility::tabWalksTheControlsInOrder_data() {
    QTest::addColumn<QString>("layoutAction");
    QTest::addColumn<bool>("fileListShown");
    QTest::addColumn<int>("fileListEntries");
    QTest::addColumn<QString>("toolAction");
    QTest::addColumn<QStringList>("stops");
    const QStringList expandedOnly = {"magnifier", "zoomBox", "magnifierButton"};
    const QStringList toolArea = {
        "lineToolButton",    "invertBox",        "mirrorBox",          "flipBox",
        "helpButton",        "brightnessSlider", "DefaultColorButton", "colorPanel",
        "CustomColorButton", "penStyleBox",      "brushPatternBox"};
    QTest::newRow("expanded, file list shown")
        << "expandedLayoutAction" << true << 0 << "lineToolAction" << allTabStops;
    // The tool group is one stop, at the selected tool.
    QStringList rectangle = allTabStops;
    rectangle.replace(rectangle.indexOf("lineToolButton"), "rectangleToolButton");
    QTest::newRow("rectangle tool selected")
        << "expandedLayoutAction" << true << 0 << "rectangleToolAction" << rectangle;
    // Tab walks a row's three columns, then goes on.
    QStringList entries = allTabStops;
    entries.insert(entries.indexOf("fileListView"), 2, "fileListView");
    QTest::newRow("file list with an entry")
        << "expandedLayoutAction" << true << 1 << "lineToolAction" << entries;
    // What the layout cuts off is skipped.
    QTest::newRow("basic, file list hidden")
        << "basicLayoutAction" << false << 0 << "lineToolAction"
        << without(allTabStops, expandedOnly + QStringList{"fileListView"});
    QTest::newRow("minimum, file list shown")
        << "minimumLayoutAction" << true << 0 << "lineToolAction"
        << without(allTabStops, expandedOnly + toolArea);
}

// From the canvas, which has the focus at start, Tab reaches every control the window shows in
// the window's order and comes round to the first again; Shift+Tab walks back the same way.
void TestAccessibility::tabWalksTheControlsInOrder() {
    QFETCH(QString, layoutAction);
    QFETCH(bool, fileListShown);
    QFETCH(int, fileListEntries);
    QFETCH(QString, toolAction);
    QFETCH(QStringList, stops);
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    ui().trigger(qPrintable(layoutAction));
    ui().trigger(qPrintable(toolAction));
    QTemporaryDir dir;
    for (int i = 0; i < fileListEntries; ++i) {
        // Each key released on the list reloads its picture.
        const QString path = dir.filePath(QStringLiteral("%1.bmp").arg(i));
        QVERIFY(solid(40, 30, Qt::red).save(path));
        ui().fileList()->prepend(path, FileListModel::OpenedKind, QDateTime::currentDateTime(),
                                 true);
    }
    if (fileListShown)
        ui().trigger("fileListAction");
    ui().canvasPanel()->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("canvasPanel"));

    QStringList forward;
    for (qsizetype i = 0; i <= stops.size(); ++i) {
        typeKey(Qt::Key_Tab);
        forward << focusName();
    }
    QCOMPARE(forward, stops + QStringList{stops.first()});

    QStringList backward;
    for (qsizetype i = 0; i < stops.size(); ++i) {
        typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
        backward << focusName();
    }
    QStringList reversed(stops.rbegin(), stops.rend());
    QCOMPARE(backward, reversed);
}

void TestAccessibility::controlsAreNamedForTheirPurpose_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    const auto row = [](const char* part, QAccessible::Role role, const char* name) {
        QTest::newRow(part) << QString::fromLatin1(part) << int(role) << QString::fromUtf8(name);
    };
    row("helpButton", QAccessible::Button, "도움말");
    row("fileListButton", QAccessible::Button, "열기(저장)파일 목록");
    row("aboutButton", QAccessible::Button, "프로그램 정보");
    row("canvasPanel", QAccessible::Client, "그림판");
    row("overlay", QAccessible::Graphic, "그림");
    row("saveBmpButton", QAccessible::Button, "비트맵 저장 (B)");
    row("saveJpgButton", QAccessible::Button, "JPG 저장 (J)");
    row("exitButton", QAccessible::Button, "끝내기 (X)");
    row("newButton", QAccessible::Button, "새로 (N)");
    row("openButton", QAccessible::Button, "열기 (O)");
    row("layoutButton", QAccessible::Button, "기본 (M)");
    row("penWidthBox", QAccessible::ComboBox, "선 굵기");
    row("penStyleBox", QAccessible::ComboBox, "선 종류");
    row("brushPatternBox", QAccessible::ComboBox, "배경 종류");
    row("zoomBox", QAccessible::ComboBox, "확대 비율(％)");
    row("brightnessSlider", QAccessible::Slider, "밝기");
    row("invertBox", QAccessible::CheckBox, "색 반전");
    row("mirrorBox", QAccessible::CheckBox, "좌우 대칭");
    row("flipBox", QAccessible::CheckBox, "상하 대칭");
    row("colorPanel", QAccessible::Grouping, "색");
    row("lineToolButton", QAccessible::RadioButton, "선");
    row("ellipseToolButton", QAccessible::RadioButton, "타원");
    row("rectangleToolButton", QAccessible::RadioButton, "사각형");
    row("colorRectangleToolButton", QAccessible::RadioButton, "색 사각형");
    row("fillToolButton", QAccessible::RadioButton, "색 채우기 (전체)");
    row("openBasisLed", QAccessible::CheckBox, "그림판 기준");
    row("magnifier", QAccessible::Graphic, "화면 돋보기");
    row("magnifierButton", QAccessible::Button, "동작 (S)");
    row("fileListView", QAccessible::Table, "열기(저장)파일 목록");
    row("widthSlider", QAccessible::Slider, "넓이");
    row("heightSlider", QAccessible::Slider, "높이");
    row("sizeHandle", QAccessible::StaticText, "크기 조절 손잡이");
}

// A control is read by its purpose in Korean, never by its current value alone.
void TestAccessibility::controlsAreNamedForTheirPurpose() {
    QFETCH(QString, part);
    QFETCH(int, role);
    QFETCH(QString, name);
    QAccessibleInterface* control = accessible(ui().find<QWidget>(qPrintable(part)));
    // QVERIFY leaves the function on failure, so a null interface is never dereferenced below.
    QVERIFY(control && control->isValid());
    QCOMPARE(int(control->role()), role);
    QCOMPARE(control->text(QAccessible::Name), name);
    // By now the name equals the expected one, so this guards the table itself: a row added with a
    // purely Latin name fails.
    QVERIFY(hasHangul(name));
    // Qt's table answers every text with its name.
    if (control->role() != QAccessible::Table)
        QVERIFY2(name != control->text(QAccessible::Value), qPrintable(name));
}

void TestAccessibility::toolAndEffectBoxesStandWhereTheLayoutPutsThem_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("captionFirst"); // the caption left of the box
    QTest::newRow("lineToolButton") << "lineToolButton" << QRect(413, 8, 33, 17) << true;
    QTest::newRow("ellipseToolButton") << "ellipseToolButton" << QRect(413, 24, 45, 17) << true;
    QTest::newRow("rectangleToolButton") << "rectangleToolButton" << QRect(413, 40, 57, 17) << true;
    QTest::newRow("colorRectangleToolButton")
        << "colorRectangleToolButton" << QRect(413, 56, 72, 17) << true;
    QTest::newRow("fillToolButton") << "fillToolButton" << QRect(413, 72, 107, 17) << true;
    QTest::newRow("invertBox") << "invertBox" << QRect(488, 8, 60, 17) << false;
    QTest::newRow("mirrorBox") << "mirrorBox" << QRect(488, 24, 72, 17) << false;
    QTest::newRow("flipBox") << "flipBox" << QRect(488, 40, 72, 17) << false;
}

// Where a screen reader (and a click) finds each box is where the window's layout puts it, and
// the tools' captions start at the left edge, left of their buttons.
void TestAccessibility::toolAndEffectBoxesStandWhereTheLayoutPutsThem() {
    QFETCH(QString, part);
    QFETCH(QRect, geometry);
    QFETCH(bool, captionFirst);
    auto* box = ui().find<QAbstractButton>(qPrintable(part));
    QCOMPARE(box->geometry(), geometry);
    const ScreenReaderListening listening([](QAccessibleEvent*) {});
    QAccessibleInterface* control = accessible(box);
    QVERIFY(control && control->isValid());
    QCOMPARE(control->rect(), QRect(window->mapToGlobal(geometry.topLeft()), geometry.size()));

    // Dark caption pixels on the box's own drawing: the leftmost column they reach.
    QImage shown(box->size(), QImage::Format_ARGB32);
    shown.fill(Qt::transparent);
    box->render(&shown, {}, {}, QWidget::DrawChildren);
    int firstInk = shown.width();
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < firstInk; ++x)
            if (qAlpha(shown.pixel(x, y)) > 200 && qGray(shown.pixel(x, y)) < 100)
                firstInk = x;
    if (captionFirst)
        QVERIFY2(firstInk <= 3, qPrintable(QString::number(firstInk)));

    // A click on the caption's far end selects it as one on the box does.
    const bool wasChecked = box->isChecked();
    if (wasChecked && box->autoExclusive())
        return;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(captionFirst ? 1 : geometry.width() - 2, 8));
    QCOMPARE(box->isChecked(), !wasChecked);
}

void TestAccessibility::slidersReadAndTakeTheirValues_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("newValue");
    QTest::addColumn<QString>("hint");
    QTest::newRow("brightness") << "brightnessSlider" << 100 << 100 << 40 << "밝기(40): Shift+9";
    QTest::newRow("width") << "widthSlider" << 400 << 400 << 300 << "넓이: 300";
    QTest::newRow("height") << "heightSlider" << 220 << 220 << 150 << "높이: 150";
}

// A screen reader reads a slider's value and sets it; the change runs the slider's own handler,
// which writes its hint.
void TestAccessibility::slidersReadAndTakeTheirValues() {
    QFETCH(QString, part);
    QFETCH(int, value);
    QFETCH(int, maximum);
    QFETCH(int, newValue);
    QFETCH(QString, hint);
    QWidget* control = ui().find<QWidget>(qPrintable(part));
    QAccessibleInterface* slider = accessible(control);
    QAccessibleValueInterface* values = slider->valueInterface();
    QVERIFY(values);
    QCOMPARE(values->currentValue().toInt(), value);
    QCOMPARE(values->minimumValue().toInt(), 0);
    QCOMPARE(values->maximumValue().toInt(), maximum);
    QCOMPARE(slider->text(QAccessible::Value), QString::number(value));

    values->setCurrentValue(newValue);
    QCOMPARE(values->currentValue().toInt(), newValue);
    QCOMPARE(slider->text(QAccessible::Value), QString::number(newValue));
    QCOMPARE(control->toolTip(), hint);
}

void TestAccessibility::sizeControlsFollowKeysAndScreenReadersAsADrag_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("key"); // 0: the screen reader sets `value` instead
    QTest::addColumn<int>("value");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("picture");
    // A slider cuts the picture along its own edge only, as its drag does.
    QTest::newRow("width slider, Left")
        << "widthSlider" << int(Qt::Key_Left) << 0 << QSize(399, 220) << QSize(399, 480);
    QTest::newRow("width slider, Page Down")
        << "widthSlider" << int(Qt::Key_PageDown) << 0 << QSize(390, 220) << QSize(390, 480);
    QTest::newRow("height slider, Up")
        << "heightSlider" << int(Qt::Key_Up) << 0 << QSize(400, 219) << QSize(640, 219);
    QTest::newRow("width slider, screen reader")
        << "widthSlider" << 0 << 300 << QSize(300, 220) << QSize(300, 480);
    QTest::newRow("height slider, screen reader")
        << "heightSlider" << 0 << 200 << QSize(400, 200) << QSize(640, 200);
    // At the maximum nothing moves, and so nothing is cut.
    QTest::newRow("width slider, End at the maximum")
        << "widthSlider" << int(Qt::Key_End) << 0 << QSize(400, 220) << QSize(640, 480);
    QTest::newRow("height slider, screen reader beyond the maximum")
        << "heightSlider" << 0 << 500 << QSize(400, 220) << QSize(640, 480);
    // The handle's step is a drag and its release: the picture takes the canvas's size.
    QTest::newRow("size handle, Left")
        << "sizeHandle" << int(Qt::Key_Left) << 0 << QSize(399, 220) << QSize(399, 220);
    QTest::newRow("size handle, Up")
        << "sizeHandle" << int(Qt::Key_Up) << 0 << QSize(400, 219) << QSize(400, 219);
    QTest::newRow("size handle, Right at the edge")
        << "sizeHandle" << int(Qt::Key_Right) << 0 << QSize(400, 220) << QSize(640, 480);
}

// With a 640 × 480 picture pasted into the 400 × 220 canvas, the keys of the size controls and a
// screen reader's value resize as the mouse does.
void TestAccessibility::sizeControlsFollowKeysAndScreenReadersAsADrag() {
    QFETCH(QString, part);
    QFETCH(int, key);
    QFETCH(int, value);
    QFETCH(QSize, canvas);
    QFETCH(QSize, picture);
    ui().document()->setPicture(solid(640, 480, Qt::blue));
    QWidget* control = ui().find<QWidget>(qPrintable(part));
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    control->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(control->hasFocus());
    if (key != 0)
        typeKey(key);
    else
        accessible(control)->valueInterface()->setCurrentValue(value);
    QCOMPARE(ui().canvasPanel()->size(), canvas);
    QCOMPARE(ui().document()->picture().bitmap().size(), picture);
    QCOMPARE(ui().widthSlider()->position(), canvas.width());
    QCOMPARE(ui().heightSlider()->position(), canvas.height());
    QCOMPARE(ui().sizeHandle()->pos(), QPoint(canvas.width(), canvas.height()));
    QVERIFY2(window->windowTitle().endsWith(
                 QStringLiteral("(%1×%2)").arg(canvas.width()).arg(canvas.height())),
             qPrintable(window->windowTitle()));
}

void TestAccessibility::listItemsReadInWords_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("words");
    const auto row = [](const char* name, const char* box, int item, const char* shown,
                        const char* words) {
        QTest::newRow(name) << QString::fromLatin1(box) << item << QString::fromUtf8(shown)
                            << QString::fromUtf8(words);
    };
    row("solid line", "penStyleBox", 0, "──────────", "실선");
    row("dashes", "penStyleBox", 1, "──  ──  ──  ──", "파선");
    row("dots", "penStyleBox", 2, "- - - - - - - - - - - -", "점선");
    row("no pen", "penStyleBox", 5, "───  없음 ───", "선 없음");
    row("inside frame", "penStyleBox", 6, "───  내부 ───", "안쪽 실선");
    row("solid brush", "brushPatternBox", 0, "■", "단색");
    row("hollow", "brushPatternBox", 1, "□", "빈 배경");
    row("horizontal", "brushPatternBox", 2, "▤", "가로 빗금");
    row("falling diagonal", "brushPatternBox", 4, "▧", "내림 대각선 빗금");
    row("diagonal cross", "brushPatternBox", 7, "▩", "대각선 격자 빗금");
    row("thinnest pen", "penWidthBox", 0, "1", "1 픽셀");
    row("widest pen", "penWidthBox", 28, "500", "500 픽셀");
    row("zoom at start", "zoomBox", 8, "200", "200 퍼센트");
    row("largest zoom", "zoomBox", 14, "1000", "1000 퍼센트");
}

// The list reads its current item in words, and so does the item in the open list; the items
// show what they always showed.
void TestAccessibility::listItemsReadInWords() {
    QFETCH(QString, box);
    QFETCH(int, item);
    QFETCH(QString, shown);
    QFETCH(QString, words);
    auto* list = ui().find<QComboBox>(qPrintable(box));
    list->setCurrentIndex(item);
    QCOMPARE(list->itemText(item), shown);
    QCOMPARE(list->currentText(), shown);
    QCOMPARE(accessible(list)->text(QAccessible::Value), words);
    QAccessibleInterface* items = accessible(list->view());
    QVERIFY(items && items->tableInterface());
    QCOMPARE(items->tableInterface()->cellAt(item, 0)->text(QAccessible::Name), words);
    QCOMPARE(items->text(QAccessible::Name), accessible(list)->text(QAccessible::Name) + " 목록");
}

// A width typed into the pen-width box reads as the item of that width, or as typed; the field
// typed into is named for the box's purpose.
void TestAccessibility::typedPenWidthReadsAsTheItemItNames() {
    QComboBox* box = ui().penWidthBox();
    QAccessibleInterface* field = accessible(box)->child(1);
    QCOMPARE(field, accessible(box->lineEdit()));
    QCOMPARE(field->role(), QAccessible::EditableText);
    QCOMPARE(field->text(QAccessible::Name), QStringLiteral("선 굵기"));
    box->lineEdit()->setText(QStringLiteral("7"));
    QCOMPARE(accessible(box)->text(QAccessible::Value), QStringLiteral("7 픽셀"));
    box->lineEdit()->setText(QStringLiteral("250"));
    QCOMPARE(accessible(box)->text(QAccessible::Value), QStringLiteral("250"));
}

void TestAccessibility::canvasIsAGraphicOfItsSize() {
    // This pointer is kept across the resize below, which shows that the description follows the
    // canvas and is not fixed when the interface is made.
    QAccessibleInterface* canvas = accessible(ui().overlay());
    QCOMPARE(canvas->text(QAccessible::Description), QStringLiteral("400 × 220 픽셀"));
    QCOMPARE(accessible(ui().canvasPanel())->text(QAccessible::Description),
             QStringLiteral("400 × 220 픽셀"));
    ui().document()->setCanvasSize(QSize(300, 150));
    // Layout changes normally wait for the event loop, which this test does not run. Activating
    // the layout applies them now, before sizes are read again.
    ui().canvasPanel()->layout()->activate();
    QCOMPARE(canvas->text(QAccessible::Description), QStringLiteral("300 × 150 픽셀"));
    QCOMPARE(accessible(ui().canvasPanel())->text(QAccessible::Description),
             QStringLiteral("300 × 150 픽셀"));
    QVERIFY(canvas->imageInterface());
    QCOMPARE(canvas->imageInterface()->imageSize(), QSize(300, 150));
}

// The magnifier is a graphic of its size that says what it shows, at the list's percentage.
void TestAccessibility::magnifierIsAGraphicOfWhatItShows() {
    QAccessibleInterface* magnifier = accessible(ui().magnifier());
    QCOMPARE(magnifier->text(QAccessible::Description), magnifierDescription(200));
    QVERIFY(magnifierDescription(200).contains(QStringLiteral("200")));
    QVERIFY(magnifier->imageInterface());
    QCOMPARE(magnifier->imageInterface()->imageSize(), QSize(161, 278));
    QCOMPARE(magnifier->imageInterface()->imageDescription(), magnifierDescription(200));

    // The user's choice in the list, by its keys.
    ui().trigger("expandedLayoutAction");
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    ui().zoomBox()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ui().zoomBox()->hasFocus());
    typeKey(Qt::Key_Down);
    QCOMPARE(ui().zoomBox()->currentText(), QStringLiteral("250"));
    QCOMPARE(ui().magnifier()->zoomLevel(), 40);
    QCOMPARE(magnifier->text(QAccessible::Description), magnifierDescription(250));
}

// Each colour of the grid is a named choice between the two buttons; pressing it picks it.
void TestAccessibility::colorCellsAreNamedChoices() {
    QAccessibleInterface* panel = accessible(ui().colorPanel());
    QCOMPARE(panel->childCount(), 42);
    QCOMPARE(panel->child(0)->text(QAccessible::Name), QStringLiteral("기본 색"));
    QCOMPARE(panel->child(41)->text(QAccessible::Name), QStringLiteral("사용자 지정 색"));
    for (int i = 1; i <= 40; ++i) {
        QAccessibleInterface* cell = panel->child(i);
        QCOMPARE(cell->role(), QAccessible::RadioButton);
        QVERIFY2(hasHangul(cell->text(QAccessible::Name)), qPrintable(QString::number(i)));
        QCOMPARE(cell->parent(), panel);
        QCOMPARE(panel->indexOfChild(cell), i);
    }
    QCOMPARE(panel->child(17)->text(QAccessible::Name), QStringLiteral("빨강"));
    QVERIFY(!panel->child(17)->state().checked);
    panel->child(17)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(ui().colorPanel()->selectedColor(), ColorPanel::standardColors()[16]);
    QVERIFY(panel->child(17)->state().checked);
    const QPoint centre = panel->child(17)->rect().center();
    QCOMPARE(panel->childAt(centre.x(), centre.y()), panel->child(17));

    // With the keyboard in the grid, the colour the keys are on has the focus.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    ui().colorPanel()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ui().colorPanel()->hasFocus());
    QCOMPARE(panel->focusChild(), panel->child(17));
    panelFocusEvents.clear();
    {
        const ScreenReaderListening listening(notePanelFocus);
        typeKey(Qt::Key_Right);
        typeKey(Qt::Key_Down);
    }
    QCOMPARE(panel->focusChild(), panel->child(26));
    QVERIFY(panel->child(26)->state().focused);
    QVERIFY(panel->child(26)->state().checked);
    QVERIFY(!panel->child(17)->state().focused);
    // Each move tells the screen reader the colour the keys reached.
    QCOMPARE(panelFocusEvents, (QList<QAccessibleInterface*>{panel->child(18), panel->child(26)}));
    QCOMPARE(panelFocusEvents.last()->text(QAccessible::Name), ColorPanel::standardColorName(25));
}

// The LED reads as checked while pictures open at the canvas's basis; its toggle runs the
// LED's command, as a click or its key does.
void TestAccessibility::ledReadsAndTogglesItsState() {
    QAccessibleInterface* led = accessible(ui().openBasisLed());
    QVERIFY(led->state().checkable);
    QVERIFY(led->state().checked);
    ui().trigger("imageBasisAction");
    QVERIFY(!ui().openBasisLed()->isActive());
    QVERIFY(!led->state().checked);

    QAccessibleActionInterface* actions = led->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::toggleAction());
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(ui().openBasisLed()->isActive());
    QVERIFY(ui().canvasBasisAction()->isChecked());
    QVERIFY(led->state().checked);
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(ui().imageBasisAction()->isChecked());
    QVERIFY(!led->state().checked);
}

void TestAccessibility::keysClickTheReachedButtons_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("key");
    QTest::newRow("LED, Space") << "openBasisLed" << int(Qt::Key_Space);
    QTest::newRow("LED, Enter") << "openBasisLed" << int(Qt::Key_Return);
    QTest::newRow("file list button, Space") << "fileListButton" << int(Qt::Key_Space);
    QTest::newRow("file list button, Enter") << "fileListButton" << int(Qt::Key_Return);
    QTest::newRow("About button, Space") << "aboutButton" << int(Qt::Key_Space);
    QTest::newRow("About button, keypad Enter") << "aboutButton" << int(Qt::Key_Enter);
}

// Space and Enter on an image button or the LED, reached by Tab, run its command as a click.
void TestAccessibility::keysClickTheReachedButtons() {
    QFETCH(QString, part);
    QFETCH(int, key);
    QWidget* control = ui().find<QWidget>(qPrintable(part));
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    control->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(control->hasFocus());
    if (part == QLatin1String("openBasisLed")) {
        typeKey(key);
        QVERIFY(!ui().openBasisLed()->isActive());
        QVERIFY(ui().imageBasisAction()->isChecked());
    } else if (part == QLatin1String("fileListButton")) {
        typeKey(key);
        QCOMPARE(window->height(), MainWindow::ClientHeight + 119);
        QCOMPARE(focusName(), QStringLiteral("fileListView"));
    } else {
        // The box is modal: it is looked at, and closed, while the key's release runs it.
        bool shown = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, window.get(), [&] {
            if (AboutDialog* box = ui().aboutDialog(); box && box->isVisible()) {
                shown = true;
                box->close();
            }
        });
        closer.start(10);
        typeKey(key);
        QTRY_VERIFY2(shown, "the About box did not show");
        QTRY_VERIFY(!ui().aboutDialog());
        // Back in the main window, the focus is where it was.
        QTRY_COMPARE(focusName(), QStringLiteral("aboutButton"));
    }
}

// The arrow keys move through the tools and select the one they reach, which is then the tool
// group's tab stop.
void TestAccessibility::arrowsChooseWithinTheToolGroup() {
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    ui().lineToolButton()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ui().lineToolButton()->hasFocus());
    typeKey(Qt::Key_Down);
    QCOMPARE(focusName(), QStringLiteral("ellipseToolButton"));
    QVERIFY(ui().ellipseToolButton()->isChecked());
    QCOMPARE(ui().strokes()->tool(), DrawingTool::Kind::Ellipse);
    typeKey(Qt::Key_Down);
    typeKey(Qt::Key_Up);
    QCOMPARE(focusName(), QStringLiteral("ellipseToolButton"));
    QCOMPARE(ui().toolButtons()->checkedButton(), ui().ellipseToolButton());

    typeKey(Qt::Key_Tab);
    QCOMPARE(focusName(), QStringLiteral("invertBox"));
    typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), QStringLiteral("ellipseToolButton"));
    typeKey(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), QStringLiteral("aboutButton"));
}

void TestAccessibility::fileListRowReadsAsOneEntry() {
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
    // Prepending puts the entry in row 0, where the lookups below expect it.
    ui().fileList()->prepend(QStringLiteral("/tmp/그림.bmp"), FileListModel::SavedAsBmpKind, when,
                             true);
    QAccessibleInterface* grid = accessible(ui().fileListView());
    QVERIFY(grid->tableInterface());
    // The first column speaks for the whole row: path, kind and date joined by commas. The date
    // comes from the model's own dateText(), so this test does not pin its format. Other columns
    // keep their own text, as the next check shows for the kind.
    QCOMPARE(grid->tableInterface()->cellAt(0, 0)->text(QAccessible::Name),
             QStringLiteral("/tmp/그림.bmp, 비트맵 저장, ") + FileListModel::dateText(when));
    QCOMPARE(grid->tableInterface()->cellAt(0, 1)->text(QAccessible::Name),
             FileListModel::SavedAsBmpKind);
}

void TestAccessibility::fileListColumnsReadByPurpose_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("file") << 0 << "파일"
                          << "파일";
    QTest::newRow("kind") << 1 << "구분"
                          << "열기/저장 구분";
    QTest::newRow("date") << 2 << "날짜 / 시간"
                          << "날짜 / 시간";
}

// The grid shows no title row, but a screen reader names each cell's column.
void TestAccessibility::fileListColumnsReadByPurpose() {
    QFETCH(int, column);
    QFETCH(QString, title);
    QFETCH(QString, name);
    ui().fileList()->prepend(QStringLiteral("/tmp/그림.bmp"), FileListModel::OpenedKind,
                             QDateTime::currentDateTime(), true);
    QVERIFY(ui().fileListView()->horizontalHeader()->isHidden());
    QAccessibleTableInterface* table = accessible(ui().fileListView())->tableInterface();
    QCOMPARE(table->columnDescription(column), title);
    const QList<QAccessibleInterface*> headers =
        table->cellAt(0, column)->tableCellInterface()->columnHeaderCells();
    // Qt makes them for the asker, who lets them go through the registry.
    const auto freeHeaders = qScopeGuard([&] {
        for (QAccessibleInterface* header : headers)
            QAccessible::deleteAccessibleInterface(
                QAccessible::registerAccessibleInterface(header));
    });
    QCOMPARE(headers.size(), 1);
    QCOMPARE(headers.first()->text(QAccessible::Name), name);
}

// Written out instead of using QTEST_MAIN because the tests need the program's own Application. It
// is declared before the test object, so it exists before any window and is destroyed after the
// last one. The exit status is zero when no test failed.
int main(int argc, char** argv) {
    Application app(argc, argv);
    TestAccessibility test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
