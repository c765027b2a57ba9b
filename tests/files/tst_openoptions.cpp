// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CanvasDocument.h"
#include "files/OpenOptions.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Mode = OpenOptions::Mode;
using Request = OpenOptions::Request;
// The data tables keep their cells as meta-type values, and QFETCH looks a cell up by its column's
// type, so the enums used as columns are made known to the meta-type system here.
Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(InputDuringWork)

// How a failing comparison names a request.
static char* toString(const Request& request) {
    // The byte array is a temporary that dies with this statement, so the text is copied. QTest
    // frees the copy with delete[], which matches qstrdup.
    return qstrdup(QByteArray(request.atCanvasSize ? "canvas size" : "image size")
                       .append(request.stretch ? ", stretched" : "")
                       .constData());
}

// The open options and the rules that follow from them, without any window.
class TestOpenOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requests_data();
    void requests();
    void inputDuringOpen_data();
    void inputDuringOpen();
    void documentProportionsFollow();
};

// In each row the stretch flag of the expected requests is the opposite of canvasBased. A drop
// takes the automatic size where the mode has one and the size of the last open where the mode
// asks.
void TestOpenOptions::requests_data() {
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("canvasBased");
    QTest::addColumn<bool>("lastOpenAtCanvasSize");
    // The open command's size without asking (-1: it asks), and what a drop, a choice of image
    // size in the menu and a file-list row opened at canvas size each open with.
    QTest::addColumn<int>("automatic");
    QTest::addColumn<Request>("drop");
    QTest::addColumn<Request>("chosenImageSize");
    QTest::addColumn<Request>("rowAtCanvasSize");
    const Request canvas{true, false}, image{false, false};
    const Request canvasStretched{true, true}, imageStretched{false, true};
    QTest::newRow("ask, canvas-based, last at image size")
        << Mode::Ask << true << false << -1 << image << image << canvas;
    QTest::newRow("ask, image-based, last at canvas size")
        << Mode::Ask << false << true << -1 << canvasStretched << imageStretched << canvasStretched;
    QTest::newRow("auto at canvas size, last at image size")
        << Mode::AutoAtCanvasSize << true << false << 1 << canvas << image << canvas;
    // The last open was at canvas size, yet the drop is expected at image size: the automatic mode
    // goes before the remembered size.
    QTest::newRow("auto at image size, image-based, last at canvas size")
        << Mode::AutoAtImageSize << false << true << 0 << imageStretched << imageStretched
        << canvasStretched;
}

void TestOpenOptions::requests() {
    QFETCH(Mode, mode);
    QFETCH(bool, canvasBased);
    QFETCH(bool, lastOpenAtCanvasSize);
    QFETCH(int, automatic);
    CanvasDocument document;
    // The size of the last open is kept in the document, and the options read it through the
    // pointer they are given. The document is declared first so that it outlives them.
    document.setOpenedAtCanvasSize(lastOpenAtCanvasSize);
    OpenOptions options(&document);
    options.setMode(mode);
    options.setCanvasBased(canvasBased);
    // The optional is folded into the table's int: no value gives -1, false gives 0 (image size)
    // and true gives 1 (canvas size).
    QCOMPARE(options.automaticSize().has_value() ? int(*options.automaticSize()) : -1, automatic);
    QTEST(options.dropRequest(), "drop");
    // A size chosen explicitly goes before the mode and the last open: this expects image size in
    // every row, and the reopened row below expects canvas size.
    QTEST(options.request(false), "chosenImageSize");
    QTEST(options.reopenRequest(true), "rowAtCanvasSize");
}

void TestOpenOptions::inputDuringOpen_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("closesWindow");
    QTest::addColumn<bool>("exitKey");
    QTest::addColumn<InputDuringWork>("outcome");
    const Qt::KeyboardModifiers none;
    const int press = QEvent::KeyPress, release = QEvent::KeyRelease;
    // Escape acts when it is released. Its press is swallowed, so it neither cancels nor reaches a
    // window later.
    QTest::newRow("esc pressed") << press << int(Qt::Key_Escape) << none << false << false
                                 << InputDuringWork::Drop;
    QTest::newRow("esc released") << release << int(Qt::Key_Escape) << none << false << false
                                  << InputDuringWork::Cancel;
    // With a modifier held, Escape is an ordinary key that waits until the work is done.
    QTest::newRow("shift+esc released")
        << release << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false
        << false << InputDuringWork::DeliverAfter;
    // The caller says through a flag that this key ends the program. The work is cancelled first,
    // and the key is then still delivered so that the exit takes place.
    QTest::newRow("exit key") << press << int(Qt::Key_X)
                              << Qt::KeyboardModifiers(Qt::ControlModifier) << false << true
                              << InputDuringWork::CancelThenDeliver;
    QTest::newRow("another key") << release << int(Qt::Key_A) << none << false << false
                                 << InputDuringWork::DeliverAfter;
    QTest::newRow("window closed")
        << int(QEvent::Close) << 0 << none << true << false << InputDuringWork::CancelThenDeliver;
    // The same event type as in the row above; only the closesWindow flag tells the two apart, and
    // closing a dialog does not cancel the open.
    QTest::newRow("dialog closed")
        << int(QEvent::Close) << 0 << none << false << false << InputDuringWork::DeliverAfter;
    QTest::newRow("mouse press") << int(QEvent::MouseButtonPress) << 0 << none << false << false
                                 << InputDuringWork::DeliverAfter;
}

// Only key rows get a real QKeyEvent. The others, the mouse press included, are plain QEvent
// objects, so the function under test may read no more than their type; a cast to a mouse event
// would read past the object.
void TestOpenOptions::inputDuringOpen() {
    QFETCH(int, type);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, closesWindow);
    QFETCH(bool, exitKey);
    std::unique_ptr<QEvent> event;
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease)
        event = std::make_unique<QKeyEvent>(QEvent::Type(type), key, modifiers);
    else
        event = std::make_unique<QEvent>(QEvent::Type(type));
    QTEST(OpenOptions::inputDuringOpen(*event, closesWindow, exitKey), "outcome");
}

void TestOpenOptions::documentProportionsFollow() {
    CanvasDocument document;
    OpenOptions options(&document);
    QSignalSpy changes(&options, &OpenOptions::changed);
    options.setKeepProportions(true);
    QVERIFY(document.isProportional());
    // Setting the value it already has and setting Ask on fresh options are both silent, so the
    // count stays at the one real change.
    options.setKeepProportions(true);
    options.setMode(Mode::Ask);
    QCOMPARE(changes.count(), 1);
    // Switching back is a change again: the document follows and the signal comes a second time.
    options.setKeepProportions(false);
    QVERIFY(!document.isProportional());
    QCOMPARE(changes.count(), 2);
}

QTEST_GUILESS_MAIN(TestOpenOptions)
#include "tst_openoptions.moc"
