// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutDialog.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/WindowTitles.h"
#include "files/FileListModel.h"
#include "magnifier/ImageScreenSource.h"
#include "magnifier/Magnifier.h"
#include "tests/support/DocumentSetup.h"
#include "tests/support/ErrorBoxReader.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/PostedEvents.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestServices.h"
#include "tools/StrokeController.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"
#include "widgets/DataGrid.h"
#include "widgets/Led.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// A stand-in screen, larger than the window's, that records every cursor move.
class RecordingScreen : public ImageScreenSource {
public:
    RecordingScreen() : ImageScreenSource(solid(1600, 1200, Qt::darkGray)) {}
    // Notes the position as it was asked for, before the image screen gets it.
    void setCursorPos(QPoint position) override {
        moves << position;
        ImageScreenSource::setCursorPos(position);
    }
    // Grows for the life of the screen; init() and enterLayout() empty it after placing the
    // cursor, so that a test sees only the moves a command makes.
    QList<QPoint> moves;
};

// The main window previews the key events of its own widgets (popups included) through a filter
// on each of them. A filter installed later runs first, so a counter that stands for the control
// itself goes in, and the window's preview is put back in front of it.
void installBelowWindowPreview(QObject* target, QObject* counter) {
    // At this moment the counter runs before the window's preview, and would count keys that the
    // preview is about to swallow.
    target->installEventFilter(counter);
    // Starts at the target itself and climbs the parents. A widget outside the main window finds
    // none and keeps just the counter.
    for (QObject* o = target; o; o = o->parent())
        if (qobject_cast<MainWindow*>(o)) {
            // Installing a filter that is already there moves it to the front instead of adding it
            // twice, so the preview still sees each event once.
            target->installEventFilter(o);
            break;
        }
}

// Counts the key releases that get past the main window's preview to a control itself.
class ReleaseCounter : public QObject {
public:
    // Lives around the delivery of the events to be counted; the count is right only while the
    // target stays the same.
    explicit ReleaseCounter(QObject* target) : m_target(target) {
        installBelowWindowPreview(target, this);
    }
    // The target may be destroyed by the very key it was sent, which leaves m_target null;
    // otherwise it outlives the counter and has to lose the filter.
    ~ReleaseCounter() override {
        if (m_target)
            m_target->removeEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease)
            ++count;
        // Never eats the event: the control must react as it would without a counter.
        return false;
    }

private:
    QPointer<QObject> m_target;
};

// Counts the presses of one key that get past the main window's preview to a control.
class PressCounter : public QObject {
public:
    // Counts one key only, so that other keys typed at the control do not disturb the result. Qt
    // drops a destroyed filter by itself, hence no destructor.
    PressCounter(QObject* target, int key) : m_key(key) { installBelowWindowPreview(target, this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The type is tested first, as the cast holds for key events alone.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key)
            ++count;
        return false;
    }

private:
    int m_key;
};

// Where the platform delivers a key: the open popup's focus, else the focused control.
QWidget* keyTarget() {
    // A popup without a focus widget takes the key itself. With no popup and no focus the result
    // is null, which the callers check.
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
}

// Runs: the command does its work and the release is swallowed. ConsumedOnly: the release is
// swallowed but nothing changes, as for a control that the layout does not offer. PassesOn: the
// release reaches the focused control and nothing changes.
enum class Outcome { Runs, ConsumedOnly, PassesOn };
// Picks the branch of prepare() and verify() for a row of shortcuts_data(). The row's arg
// completes it: the tool button 0 to 4 for Radio, the layout 0 to 2 for Layout, the box 0 to 3 for
// List.
enum class Effect {
    None,
    Restore,
    Radio,
    Inverted,
    Mirrored,
    Flipped,
    Slider,
    Layout,
    About,
    SaveBmp,
    SaveJpg,
    Copy,
    Files,
    New,
    Open,
    List,
    Magnifier,
    Led,
    Paste,
    Exit,
};

// What the shortcuts can change, to show that a key did nothing.
struct FormState {
    // state() fills these fields by position, so a new one has to go to the same place in both,
    // and compare() needs a line for it.
    int layout;
    QSize size;
    // The five tool buttons, then the invert, mirror and flip boxes.
    QList<bool> buttons;
    int bright;
    QWidget* focus;
    // The number of moves, not the place: an edge click brings the cursor back to where it was,
    // which a position would not show.
    qsizetype cursorMoves;
    QWidget* popup;
    bool magnifier;
    bool led;
    // A QImage shares its pixels until one side writes, so keeping one costs little and later
    // painting does not alter it.
    QImage picture;
    QString file;
    // How many file dialogs have been asked for since init().
    qsizetype dialogs;
    bool visible;
    int abouts;
    QImage clipboard;
};

} // namespace

// Lets the enums travel through the QVariants behind the data columns. The macro has to stand at
// global scope, so it follows the unnamed namespace.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Effect)

class TestKeyboard : public QObject, MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void everyCommandHasAKeyOfItsOwn();
    void init();
    void cleanup();

    void shortcuts_data();
    void shortcuts();
    void pressThroughQtsShortcutsRunsNothing_data();
    void pressThroughQtsShortcutsRunsNothing();
    void heldKeyRunsOnce_data();
    void heldKeyRunsOnce();
    void unmarkedRepeatsRunNothing_data();
    void unmarkedRepeatsRunNothing();
    void penWidthBoxEnterAndEsc_data();
    void penWidthBoxEnterAndEsc();
    void ctrlXEndsFromAnyControl_data();
    void ctrlXEndsFromAnyControl();
    void aboutBoxTakesTheKeys();
    void keysOfOtherWindowsPassUntouched();
    void commandErrorIsShownPasteErrorIsNot();
    void edgeClickOpensListAndKeysChoose_data();
    void edgeClickOpensListAndKeysChoose();
    void edgeClickOnBrightSlider_data();
    void edgeClickOnBrightSlider();

private:
    // Borrowed: init() hands the object itself over to openWindow().
    RecordingScreen* screen = nullptr;
    QStringList dialogTitles;
    // What the next file dialog returns; init() empties it, and a test that needs a file name sets
    // it before typing the key.
    QString dialogAnswer;
    int abouts = 0;
    QTimer* aboutCloser = nullptr;
    // Where the cursor rests before a key, and so where an edge click must put it back.
    static constexpr QPoint CursorStart{50, 60};

    // Presses a key at the focused control, lets it repeat, and releases it, as the platform
    // delivers them. Returns how many of the releases reached the control.
    int typeKey(int key, Qt::KeyboardModifiers modifiers, int repeats = 0, quint32 scanCode = 0);
    void enterLayout(int layout);
    FormState state() const;
    void prepare(Effect effect, int arg);
    void verify(Effect effect, int arg);
    void verifyEdgeClick(QWidget* control);
    void compare(const FormState& before, const FormState& after);
    QWidget* control(const QString& name) const;
};

// Finds a control by the name used in the data rows. The rows hold names because Qt Test calls the
// data functions before init() has opened a window. An unknown name gives null, which the tests
// check.
QWidget* TestKeyboard::control(const QString& name) const {
    const QHash<QString, QWidget*> controls = {
        {QStringLiteral("m_penWidthBox"), ui().penWidthBox()},
        {QStringLiteral("m_penStyleBox"), ui().penStyleBox()},
        {QStringLiteral("m_brushPatternBox"), ui().brushPatternBox()},
        {QStringLiteral("m_zoomBox"), ui().zoomBox()},
        {QStringLiteral("m_fileListView"), ui().fileListView()},
        {QStringLiteral("m_brightnessSlider"), ui().brightnessSlider()},
        {QStringLiteral("m_saveBmpButton"), ui().saveBmpButton()},
    };
    return controls.value(name);
}

// Runs before each data row, so each row gets a window, a screen and counters of its own.
void TestKeyboard::init() {
    auto source = std::make_unique<RecordingScreen>();
    // Taken before the move below, which leaves source empty.
    screen = source.get();
    QVERIFY(openWindow(Shown::Active, std::move(source)));
    dialogTitles.clear();
    dialogAnswer.clear();
    // Stands in for the user at file dialogs: notes the title, by which verify() tells which
    // command asked, and answers without showing anything.
    services->fileDialog = [this](QFileDialog& dialog) {
        dialogTitles << dialog.windowTitle();
        return dialogAnswer;
    };
    ui().canvasPanel()->setFocus();
    // Activation and focus may arrive late, and typeKey() sends to whatever has the focus, so the
    // tests must not start before this holds.
    QTRY_COMPARE(QApplication::focusWidget(), ui().canvasPanel());
    // The clipboard belongs to the application and outlives the window; a picture left by the row
    // before would make a copy seem to have worked.
    QGuiApplication::clipboard()->clear();
    // Whatever the About box does, it is closed again: each showing counts.
    abouts = 0;
    // A child of the window, so it goes away with it.
    aboutCloser = new QTimer(window.get());
    aboutCloser->setInterval(10);
    // The About box is modal and blocks the key that opened it; its own event loop keeps this
    // timer going, which closes the box and lets the test continue.
    connect(aboutCloser, &QTimer::timeout, window.get(), [this] {
        if (ui().aboutDialog() && ui().aboutDialog()->isVisible()) {
            ++abouts;
            ui().aboutDialog()->close();
        }
    });
    aboutCloser->start();
    // The move into place is itself recorded, so the list is emptied after it, not before.
    screen->setCursorPos(CursorStart);
    screen->moves.clear();
}

void TestKeyboard::cleanup() {
    closeWindow();
}

// Sends one press, a release and press pair marked as repeats for each of `repeats`, and one last
// unmarked release. With repeats = 3 that makes four releases, so a key that is no shortcut
// returns 4 and one that is swallowed returns 0.
int TestKeyboard::typeKey(int key, Qt::KeyboardModifiers modifiers, int repeats, quint32 scanCode) {
    int reached = 0;
    const auto send = [&](QEvent::Type type, bool autoRepeat) {
        // Looked up for each event, since the press may move the focus: Return in the pen-width
        // box is pressed there but released on the canvas.
        QWidget* target = keyTarget();
        if (!target)
            return;
        // Made anew for each event, so that it sits on the widget that gets this one.
        ReleaseCounter counter(target);
        QKeyEvent event(type, key, modifiers, scanCode, 0, 0, QString(), autoRepeat);
        // Goes straight to the widget, past Qt's shortcut map;
        // pressThroughQtsShortcutsRunsNothing() covers the way through the map.
        QApplication::sendEvent(target, &event);
        reached += counter.count;
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < repeats; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
    return reached;
}

// Brings the window to a layout (0 minimum, 1 basic, 2 expanded) with focus and cursor at their
// starting places. A failed check leaves only this function, so a caller that must not go on asks
// QTest::currentTestFailed().
void TestKeyboard::enterLayout(int layout) {
    const char* const layouts[] = {"minimumLayoutAction", "basicLayoutAction",
                                   "expandedLayoutAction"};
    ui().trigger(layouts[layout]);
    QCOMPARE(ui().windowLayout(), layout);
    ui().canvasPanel()->setFocus();
    screen->setCursorPos(CursorStart);
    screen->moves.clear();
}

FormState TestKeyboard::state() const {
    QList<bool> buttons;
    // The list type is spelled out because the buttons are of different classes, from which a
    // plain braced list could not deduce a common pointer type.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             ui().lineToolButton(), ui().ellipseToolButton(), ui().rectangleToolButton(),
             ui().colorRectangleToolButton(), ui().fillToolButton(), ui().invertBox(),
             ui().mirrorBox(), ui().flipBox()})
        buttons << b->isChecked();
    // In the order of FormState's fields.
    return {ui().windowLayout(),
            window->size(),
            buttons,
            ui().brightnessSlider()->value(),
            QApplication::focusWidget(),
            screen->moves.size(),
            QApplication::activePopupWidget(),
            ui().magnifier()->isActive(),
            ui().openBasisLed()->isActive(),
            ui().document()->picture().bitmap(),
            ui().document()->fileName(),
            dialogTitles.size(),
            window->isVisible(),
            abouts,
            QGuiApplication::clipboard()->image()};
}

// One check per field, so that a failure names what the key changed. The images are compared by
// content.
void TestKeyboard::compare(const FormState& before, const FormState& after) {
    QCOMPARE(after.layout, before.layout);
    QCOMPARE(after.size, before.size);
    QCOMPARE(after.buttons, before.buttons);
    QCOMPARE(after.bright, before.bright);
    QCOMPARE(after.focus, before.focus);
    QCOMPARE(after.cursorMoves, before.cursorMoves);
    QCOMPARE(after.popup, before.popup);
    QCOMPARE(after.magnifier, before.magnifier);
    QCOMPARE(after.led, before.led);
    QVERIFY(after.picture == before.picture);
    QCOMPARE(after.file, before.file);
    QCOMPARE(after.dialogs, before.dialogs);
    QCOMPARE(after.visible, before.visible);
    QCOMPARE(after.abouts, before.abouts);
    QVERIFY(after.clipboard == before.clipboard);
}

// Puts the document or the clipboard into a condition in which the effect will show. Runs before
// state(), so that this setup does not count as a change.
void TestKeyboard::prepare(Effect effect, int arg) {
    switch (effect) {
    case Effect::Restore:
        // Gives verify() a restore point to compare the picture with after Esc.
        keepAsRestorePoint(*ui().document(), solid(400, 220, Qt::green));
        break;
    case Effect::Radio: {
        // Another button first, so that the key has something to change.
        QRadioButton* other = arg == 0 ? ui().ellipseToolButton() : ui().lineToolButton();
        // Checks a button other than the one under test: the ellipse for arg 0, the line for the
        // rest. Otherwise a key that did nothing could pass.
        other->setChecked(true);
        break;
    }
    case Effect::Copy:
        ui().document()->setPicture(solid(400, 220, Qt::red));
        break;
    case Effect::New:
        // Any name but the untitled one, which Ctrl+N has to bring back.
        ui().document()->setFileName(QStringLiteral("/tmp/cat.bmp"));
        break;
    case Effect::Paste:
        QGuiApplication::clipboard()->setImage(solid(10, 10, Qt::blue));
        break;
    default:
        break;
    }
}

// Checks the click that a shortcut makes near the right edge of a control: cursor there, cursor
// back, then the focus and the opened list, which come later through the event loop.
void TestKeyboard::verifyEdgeClick(QWidget* control) {
    // topRight() is the last pixel column, so for a control at (100, 20) that is 50 wide it is
    // (149, 20) and the click falls on (140, 30). geometry() counts from the parent's origin,
    // which must therefore be the window's.
    const QPoint edge = window->mapToGlobal(control->geometry().topRight() + QPoint(-9, 10));
    // Exactly two moves, both made by the time the key's release returns; hence no waiting here.
    QCOMPARE(screen->moves, (QList<QPoint>{edge, CursorStart}));
    // The window's focus: while a list is open, the application's is in the list.
    QTRY_COMPARE(window->focusWidget(), control);
    // The slider takes this path too, but has no list to open.
    if (auto* box = qobject_cast<QComboBox*>(control))
        QTRY_VERIFY(box->view()->isVisible());
}

void TestKeyboard::verify(Effect effect, int arg) {
    // In the order of the keys, Shift+1 to Shift+5, so that arg is the index.
    const QList<QRadioButton*> radios = {ui().lineToolButton(), ui().ellipseToolButton(),
                                         ui().rectangleToolButton(),
                                         ui().colorRectangleToolButton(), ui().fillToolButton()};
    // Indexed by arg as well: Ctrl+P, Ctrl+R, Ctrl+W and Ctrl+Z.
    const QList<QWidget*> lists = {ui().penStyleBox(), ui().brushPatternBox(), ui().penWidthBox(),
                                   ui().zoomBox()};
    switch (effect) {
    case Effect::None:
        break;
    case Effect::Restore:
        QVERIFY(ui().document()->picture().bitmap() == ui().document()->restorePoint());
        break;
    // Looks at all five, since the others must have gone off when the one went on.
    case Effect::Radio:
        for (int i = 0; i < radios.size(); ++i)
            QCOMPARE(radios[i]->isChecked(), i == arg);
        break;
    case Effect::Inverted:
        QVERIFY(ui().invertBox()->isChecked());
        QVERIFY(ui().document()->effects().inverted); // the box's click handler ran
        break;
    case Effect::Mirrored:
        QVERIFY(ui().mirrorBox()->isChecked());
        QVERIFY(ui().document()->effects().mirrored);
        break;
    case Effect::Flipped:
        QVERIFY(ui().flipBox()->isChecked());
        QVERIFY(ui().document()->effects().flipped);
        break;
    case Effect::Slider:
        verifyEdgeClick(ui().brightnessSlider());
        break;
    case Effect::Layout: {
        // Both tables are indexed by layout number.
        static const int widths[] = {407, 564, 726};
        static const QString captions[] = {QStringLiteral("최소 (M)"), QStringLiteral("기본 (M)"),
                                           QStringLiteral("확대 (M)")};
        QCOMPARE(ui().windowLayout(), arg);
        QCOMPARE(window->width(), widths[arg]);
        QCOMPARE(ui().layoutButton()->text(), captions[arg]);
        break;
    }
    case Effect::About:
        // One showing exactly, as counted by aboutCloser.
        QTRY_COMPARE(abouts, 1);
        break;
    case Effect::SaveBmp:
        // Comparing the whole list also shows that only one dialog was asked for.
        QCOMPARE(dialogTitles, QStringList{QStringLiteral("비트맵 저장")});
        break;
    case Effect::SaveJpg:
        QCOMPARE(dialogTitles, QStringList{QStringLiteral("JPG 저장")});
        break;
    case Effect::Copy:
        // Images of different formats never compare equal, and the clipboard may hand back another
        // one, so the format is settled first.
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 solid(400, 220, Qt::red));
        break;
    case Effect::Files:
        // The opened file list adds 119 pixels to the window's height.
        QCOMPARE(window->height(), MainWindow::ClientHeight + 119);
        QTRY_COMPARE(QApplication::focusWidget(), ui().fileListView());
        break;
    case Effect::New:
        QCOMPARE(ui().document()->fileName(), CanvasDocument::UntitledName);
        break;
    case Effect::Open:
        QTRY_VERIFY(ui().openMenu()->isVisible());
        break;
    case Effect::List:
        verifyEdgeClick(lists[arg]);
        break;
    case Effect::Magnifier:
        QVERIFY(ui().magnifier()->isActive());
        break;
    case Effect::Led:
        QVERIFY(!ui().openBasisLed()->isActive());
        break;
    case Effect::Paste: {
        const QImage picture = ui().document()->picture().bitmap();
        QCOMPARE(picture.size(), QSize(10, 10));
        QCOMPARE(picture.pixelColor(5, 5), QColor(Qt::blue));
        break;
    }
    case Effect::Exit:
        QVERIFY(!window->isVisible());
        QCOMPARE(ui().fileList()->count(), 0);
        break;
    }
}

// Guards the table of commands as a whole: no two share a key, none can be started by Qt itself,
// and the number of keys is known.
void TestKeyboard::everyCommandHasAKeyOfItsOwn() {
    QSet<QKeySequence> keys;
    for (const QAction* command : window->findChildren<QAction*>()) {
        // Menus and buttons also have actions without a key; they have no part in this.
        if (command->shortcut().isEmpty())
            continue;
        QVERIFY2(!keys.contains(command->shortcut()), qPrintable(command->objectName()));
        keys.insert(command->shortcut());
        // Qt's own shortcut handling would run the command at the press as well.
        QCOMPARE(command->shortcutContext(), Qt::WidgetShortcut);
        // A widget shortcut fires when a widget that holds the action has the focus. As no widget
        // or menu holds it, Qt has nowhere to fire it from.
        QVERIFY(command->associatedObjects().isEmpty());
    }
    // Esc, Shift+1 to Shift+9, Ctrl+1 to Ctrl+3 and 16 letters with Ctrl: 1 + 9 + 3 + 16 = 29. A
    // command with a new key changes this number and wants rows in shortcuts_data().
    QCOMPARE(keys.size(), 29);
}

void TestKeyboard::shortcuts_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("layout");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<Effect>("effect");
    QTest::addColumn<int>("arg");
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    // Keeps the values in the order of the columns above. Rows that run nothing leave out effect
    // and arg.
    const auto row = [](const char* name, int key, Qt::KeyboardModifiers modifiers, int layout,
                        Outcome outcome, Effect effect = Effect::None, int arg = 0) {
        QTest::newRow(name) << key << modifiers << layout << outcome << effect << arg;
    };
    const Outcome runs = Outcome::Runs;
    const Outcome consumed = Outcome::ConsumedOnly;
    const Outcome passes = Outcome::PassesOn;

    row("esc", Qt::Key_Escape, none, 1, runs, Effect::Restore);
    row("shift+esc", Qt::Key_Escape, shift, 0, runs, Effect::Restore);
    row("ctrl+esc", Qt::Key_Escape, ctrl, 2, runs, Effect::Restore);
    row("shift+1", Qt::Key_1, shift, 1, runs, Effect::Radio, 0);
    row("shift+2", Qt::Key_2, shift, 0, runs, Effect::Radio, 1);
    row("shift+3", Qt::Key_3, shift, 1, runs, Effect::Radio, 2);
    row("shift+4", Qt::Key_4, shift, 1, runs, Effect::Radio, 3);
    row("shift+5", Qt::Key_5, shift, 1, runs, Effect::Radio, 4);
    // Shift takes precedence for digits: with Ctrl held as well this is still the first tool, not
    // the minimum layout.
    row("ctrl+shift+1 is shift+1", Qt::Key_1, ctrl | shift, 1, runs, Effect::Radio, 0);
    row("alt+shift+2 is shift+2", Qt::Key_2, alt | shift, 1, runs, Effect::Radio, 1);
    row("shift+6", Qt::Key_6, shift, 0, runs, Effect::Inverted);
    row("shift+7", Qt::Key_7, shift, 1, runs, Effect::Mirrored);
    row("shift+8", Qt::Key_8, shift, 2, runs, Effect::Flipped);
    row("shift+9 basic", Qt::Key_9, shift, 1, runs, Effect::Slider);
    row("shift+9 expanded", Qt::Key_9, shift, 2, runs, Effect::Slider);
    // The minimum layout does not offer the slider. The key remains a shortcut and is swallowed,
    // so the focused control does not get it.
    row("shift+9 minimum", Qt::Key_9, shift, 0, consumed);
    // Nine rows, from each layout to each, including the one already shown: Ctrl+2 in the basic
    // layout must leave it basic.
    for (int from = 0; from < 3; ++from) {
        static const char* names[3][3] = {
            {"ctrl+1 from minimum", "ctrl+2 from minimum", "ctrl+3 from minimum"},
            {"ctrl+1 from basic", "ctrl+2 from basic", "ctrl+3 from basic"},
            {"ctrl+1 from expanded", "ctrl+2 from expanded", "ctrl+3 from expanded"}};
        for (int to = 0; to < 3; ++to)
            row(names[from][to], Qt::Key_1 + to, ctrl, from, runs, Effect::Layout, to);
    }
    // Ctrl+M goes round: 1 to 2 here, and 2 back to 0 in the next row.
    row("ctrl+m from basic", Qt::Key_M, ctrl, 1, runs, Effect::Layout, 2);
    row("ctrl+m from expanded", Qt::Key_M, ctrl, 2, runs, Effect::Layout, 0);
    row("ctrl+a", Qt::Key_A, ctrl, 1, runs, Effect::About);
    row("ctrl+b", Qt::Key_B, ctrl, 0, runs, Effect::SaveBmp);
    row("ctrl+j", Qt::Key_J, ctrl, 1, runs, Effect::SaveJpg);
    row("ctrl+c", Qt::Key_C, ctrl, 1, runs, Effect::Copy);
    row("ctrl+alt+c", Qt::Key_C, ctrl | alt, 1, runs, Effect::Copy);
    row("ctrl+f", Qt::Key_F, ctrl, 1, runs, Effect::Files);
    row("ctrl+n", Qt::Key_N, ctrl, 1, runs, Effect::New);
    row("ctrl+o", Qt::Key_O, ctrl, 1, runs, Effect::Open);
    row("ctrl+p basic", Qt::Key_P, ctrl, 1, runs, Effect::List, 0);
    row("ctrl+p expanded", Qt::Key_P, ctrl, 2, runs, Effect::List, 0);
    row("ctrl+p minimum", Qt::Key_P, ctrl, 0, consumed);
    row("ctrl+r basic", Qt::Key_R, ctrl, 1, runs, Effect::List, 1);
    row("ctrl+r minimum", Qt::Key_R, ctrl, 0, consumed);
    row("ctrl+s minimum", Qt::Key_S, ctrl, 0, runs, Effect::Magnifier);
    row("ctrl+s basic", Qt::Key_S, ctrl, 1, runs, Effect::Magnifier);
    row("ctrl+u", Qt::Key_U, ctrl, 1, runs, Effect::Led);
    row("ctrl+v", Qt::Key_V, ctrl, 1, runs, Effect::Paste);
    row("ctrl+w minimum", Qt::Key_W, ctrl, 0, runs, Effect::List, 2);
    row("ctrl+w basic", Qt::Key_W, ctrl, 1, runs, Effect::List, 2);
    row("ctrl+w expanded", Qt::Key_W, ctrl, 2, runs, Effect::List, 2);
    row("ctrl+x", Qt::Key_X, ctrl, 1, runs, Effect::Exit);
    row("ctrl+z expanded", Qt::Key_Z, ctrl, 2, runs, Effect::List, 3);
    // The zoom box belongs to the expanded layout; in the other two Ctrl+Z is swallowed without
    // effect.
    row("ctrl+z basic", Qt::Key_Z, ctrl, 1, consumed);
    row("ctrl+z minimum", Qt::Key_Z, ctrl, 0, consumed);

    // From here on the keys are no shortcuts: Shift goes only with the digits 1 to 9, Ctrl only
    // with 1 to 3 and its letters, and keypad digits count for neither.
    row("ctrl+shift+c", Qt::Key_C, ctrl | shift, 1, passes);
    row("shift+c", Qt::Key_C, shift, 1, passes);
    row("shift+0", Qt::Key_0, shift, 1, passes);
    row("ctrl+4", Qt::Key_4, ctrl, 1, passes);
    row("ctrl+9", Qt::Key_9, ctrl, 1, passes);
    row("ctrl+d", Qt::Key_D, ctrl, 1, passes);
    row("ctrl+delete", Qt::Key_Delete, ctrl, 1, passes);
    row("plain 1", Qt::Key_1, none, 1, passes);
    row("plain c", Qt::Key_C, none, 1, passes);
    row("alt+1", Qt::Key_1, alt, 1, passes);
    row("ctrl+keypad 1", Qt::Key_1, ctrl | Qt::KeypadModifier, 1, passes);
    row("shift+keypad 6", Qt::Key_6, shift | Qt::KeypadModifier, 1, passes);
}

// Layout first, then the preparation, then the snapshot: any other order would show the test's own
// doing as an effect of the key.
void TestKeyboard::shortcuts() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, layout);
    QFETCH(Outcome, outcome);
    QFETCH(Effect, effect);
    QFETCH(int, arg);

    enterLayout(layout);
    if (QTest::currentTestFailed())
        return;
    prepare(effect, arg);
    const FormState before = state();
    const int reached = typeKey(key, modifiers);
    // There is one release, without repeats, so 1 means that the control got it and 0 that the
    // window swallowed it.
    QCOMPARE(reached, outcome == Outcome::PassesOn ? 1 : 0);
    if (outcome == Outcome::Runs) {
        verify(effect, arg);
    } else {
        // Let a synthesized click that should not be there arrive.
        QVERIFY(processPostedEvents());
        compare(before, state());
    }
}

void TestKeyboard::pressThroughQtsShortcutsRunsNothing_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("shift+6") << int(Qt::Key_6) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("ctrl+m") << int(Qt::Key_M) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
}

// QTest's key press goes through Qt's shortcut map, as a real one does: the commands run at
// the release alone, once.
void TestKeyboard::pressThroughQtsShortcutsRunsNothing() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    keepAsRestorePoint(*ui().document(), solid(400, 220, Qt::green));
    // Taken after the restore point is set, so that only the press lies between the two states.
    const FormState before = state();
    QTest::keyPress(ui().canvasPanel(), Qt::Key(key), modifiers);
    compare(before, state());
    QTest::keyRelease(ui().canvasPanel(), Qt::Key(key), modifiers);
    // Each key's own effect after the release. Ctrl+M ends at 2, one step on from the basic layout
    // in which the window opens.
    if (key == Qt::Key_6)
        QVERIFY(ui().document()->effects().inverted);
    else if (key == Qt::Key_M)
        QCOMPARE(ui().windowLayout(), 2);
    else
        QCOMPARE(ui().document()->picture().bitmap().pixelColor(0, 0), QColor(Qt::green));
}

void TestKeyboard::heldKeyRunsOnce_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("reached");
    QTest::newRow("shift+6 toggles once")
        << int(Qt::Key_6) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0;
    QTest::newRow("ctrl+p clicks once")
        << int(Qt::Key_P) << Qt::KeyboardModifiers(Qt::ControlModifier) << 0;
    // Three repeats and the last release all reach the control, since nothing swallows them: 3 + 1
    // = 4.
    QTest::newRow("ctrl+4 is no shortcut")
        << int(Qt::Key_4) << Qt::KeyboardModifiers(Qt::ControlModifier) << 4;
}

void TestKeyboard::heldKeyRunsOnce() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, reached);
    // Counting is needed because the box toggles: four toggles, one per release, would leave it as
    // it was, like none.
    QSignalSpy toggles(ui().invertBox(), &QCheckBox::toggled);
    QCOMPARE(typeKey(key, modifiers, 3), reached);
    QVERIFY(processPostedEvents());
    if (key == Qt::Key_6) {
        QCOMPARE(toggles.count(), 1);
        QVERIFY(ui().document()->effects().inverted);
    } else if (key == Qt::Key_P) {
        // Its list of exactly two moves also shows that there was one click; a second would add
        // two more.
        verifyEdgeClick(ui().penStyleBox());
    } else {
        QCOMPARE(toggles.count(), 0);
        QVERIFY(screen->moves.isEmpty());
    }
}

void TestKeyboard::unmarkedRepeatsRunNothing_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Per hold: how many release and press pairs the platform sends while the key is down.
    QTest::addColumn<QList<int>>("holds");
    // Whether the key is already up when its repeats' releases are read.
    QTest::addColumn<bool>("readLate");
    QTest::addColumn<int>("runs");
    const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
    const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
    // A hold with 18 pairs has 19 releases, and just one of them may run the command.
    QTest::newRow("ctrl+m held") << int(Qt::Key_M) << ctrl << QList<int>{18} << false << 1;
    QTest::newRow("shift+6 held") << int(Qt::Key_6) << shift << QList<int>{6} << false << 1;
    QTest::newRow("released while a repeat waits")
        << int(Qt::Key_M) << ctrl << QList<int>{1} << true << 1;
    // The end of a hold has to be noticed: 4 pairs, a pause, then 3 pairs make two runs, not one.
    QTest::newRow("two holds") << int(Qt::Key_M) << ctrl << QList<int>{4, 3} << false << 2;
    // Quick taps without repeats must not be taken for one held key.
    QTest::newRow("three taps") << int(Qt::Key_M) << ctrl << QList<int>{0, 0, 0} << false << 3;
}

// X11 repeats a held key as release and press pairs sharing one time stamp, and the toolkit
// marks only some of them as repeats: the command runs once per hold all the same.
void TestKeyboard::unmarkedRepeatsRunNothing() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QList<int>, holds);
    QFETCH(bool, readLate);
    QFETCH(int, runs);
    const quint32 scanCode = 58;
    bool down = false;
    // Plays the keyboard that the window can ask about a key. With readLate it reports the key up
    // although repeats are still being read, so that this answer cannot tell a repeat from the
    // real release.
    services->keyDown = [&](quint32 code) { return code == scanCode && down && !readLate; };
    QSignalSpy toggles(ui().invertBox(), &QCheckBox::toggled);
    const int layoutBefore = ui().windowLayout();
    int layoutChanges = 0;
    ulong time = 1000;
    // Unlike typeKey() it never marks a repeat and sets the time stamp, the two things that this
    // test is about.
    const auto send = [&](QEvent::Type type) {
        QKeyEvent event(type, key, modifiers, scanCode, 0, 0);
        event.setTimestamp(time);
        const int layout = ui().windowLayout();
        if (QWidget* target = keyTarget())
            QApplication::sendEvent(target, &event);
        // Counted at each event, as the layouts go round in threes: after three taps from layout 1
        // the window is back at (1 + 3) % 3 = 1, as if nothing had run.
        layoutChanges += ui().windowLayout() != layout;
    };
    for (const int repeats : holds) {
        down = true;
        send(QEvent::KeyPress);
        for (int i = 0; i < repeats; ++i) {
            // Pairs come 40 ms apart; the pause of 500 ms further down parts one hold from the
            // next.
            time += 40;
            send(QEvent::KeyRelease); // the pair shares its time
            send(QEvent::KeyPress);
        }
        // The key is up before its last release is delivered, as with a real keyboard.
        down = false;
        time += 40;
        send(QEvent::KeyRelease);
        time += 500;
    }
    QVERIFY(processPostedEvents());
    if (key == Qt::Key_6) {
        QCOMPARE(toggles.count(), runs);
    } else {
        QCOMPARE(layoutChanges, runs);
        QCOMPARE(ui().windowLayout(), (layoutBefore + runs) % 3);
    }
}

void TestKeyboard::penWidthBoxEnterAndEsc_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("restores");
    QTest::newRow("return") << int(Qt::Key_Return) << false;
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << false;
    QTest::newRow("esc") << int(Qt::Key_Escape) << true;
}

// Enter and Esc in the editable box both give the focus back to the canvas and keep the typed
// text; Esc restores the picture as well.
void TestKeyboard::penWidthBoxEnterAndEsc() {
    QFETCH(int, key);
    QFETCH(bool, restores);
    QComboBox* box = ui().penWidthBox();
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    // Typed, not chosen.
    box->lineEdit()->selectAll();
    QTest::keyClick(keyTarget(), Qt::Key_7);
    QCOMPARE(box->currentText(), QStringLiteral("7"));
    // Typing changes the text but chooses no entry.
    QCOMPARE(box->currentIndex(), 0);
    // Neither the box nor its edit field sees the key.
    PressCounter boxPresses(box, key);
    PressCounter editPresses(box->lineEdit(), key);
    keepAsRestorePoint(*ui().document(), solid(400, 220, Qt::green));
    const QImage picture = ui().document()->picture().bitmap();

    // The platform marks the keypad's Enter with this modifier, and the box has to accept it all
    // the same.
    const Qt::KeyboardModifiers modifiers =
        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    // Esc is a shortcut, so its release is swallowed: 0. Return and Enter are not; the press moves
    // the focus, and the canvas then gets the release: 1.
    QCOMPARE(typeKey(key, modifiers), restores ? 0 : 1); // released on the canvas
    QCOMPARE(QApplication::focusWidget(), ui().canvasPanel());
    QCOMPARE(boxPresses.count + editPresses.count, 0);
    QCOMPARE(box->currentText(), QStringLiteral("7"));
    if (restores)
        QVERIFY(ui().document()->picture().bitmap() == ui().document()->restorePoint());
    else
        QVERIFY(ui().document()->picture().bitmap() == picture);
}

void TestKeyboard::ctrlXEndsFromAnyControl_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("pen-width box") << QStringLiteral("m_penWidthBox");
    QTest::newRow("pen-width list open") << QStringLiteral("PenWidthList");
    QTest::newRow("grid") << QStringLiteral("m_fileListView");
    QTest::newRow("brightness slider") << QStringLiteral("m_brightnessSlider");
    QTest::newRow("save button") << QStringLiteral("m_saveBmpButton");
}

// Ctrl+X must close the window wherever the focus is, even inside an open list, which is a window
// of its own.
void TestKeyboard::ctrlXEndsFromAnyControl() {
    QFETCH(QString, control);
    if (control == QLatin1String("PenWidthList")) {
        // The list is no control with a name in control(), so it is opened here, and typeKey()
        // finds it as the active popup.
        ui().penWidthBox()->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
    } else {
        if (control == QLatin1String("m_fileListView"))
            ui().trigger("fileListAction");
        // The fetched name hides the method of the same name, hence this->.
        QWidget* widget = this->control(control);
        QVERIFY(widget);
        widget->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    }
    QCOMPARE(typeKey(Qt::Key_X, Qt::ControlModifier), 0);
    QVERIFY(!window->isVisible());
    QCOMPARE(ui().fileList()->count(), 0);
}

void TestKeyboard::aboutBoxTakesTheKeys() {
    // It would close the box before the checks below had run.
    aboutCloser->stop();
    keepAsRestorePoint(*ui().document(), solid(400, 220, Qt::green));
    const QImage picture = ui().document()->picture().bitmap();
    // A failed check inside the timer's function leaves only that function, so this flag shows
    // that it got to its end.
    bool checked = false;
    // Waits for the box, which the release of Ctrl+A shows modally.
    QTimer waiter;
    waiter.setInterval(10);
    connect(&waiter, &QTimer::timeout, window.get(), [&] {
        // Guarded, as closing destroys the box: the checks below wait for this pointer to turn
        // null.
        QPointer<AboutDialog> box = ui().aboutDialog();
        if (!box || !box->isVisible())
            return;
        // The waits below run the event loop, which would otherwise call this function again while
        // it is still at work.
        waiter.stop();
        // A failed check must not leave the box, and so the test, hanging.
        const auto closeBox = qScopeGuard([&] {
            if (box)
                box->close();
        });
        QVERIFY(QTest::qWaitForWindowActive(box));
        // Through the platform: the main window is blocked.
        QTest::keyClick(window->windowHandle(), Qt::Key_6, Qt::ShiftModifier);
        // Straight to a control of the main window: the preview leaves it alone.
        ReleaseCounter counter(ui().canvasPanel());
        // Ctrl+X is chosen because its effect could not be missed: had the preview taken it, the
        // window would be gone.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::ControlModifier);
        QApplication::sendEvent(ui().canvasPanel(), &release);
        QCOMPARE(counter.count, 1);
        // Esc closes the box only.
        QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!box);
        checked = true;
    });
    waiter.start();
    // Returns only when the box is closed; the waiter does its work during this call.
    QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QVERIFY(checked);
    QVERIFY(!ui().aboutDialog());
    QVERIFY(window->isVisible());
    // Neither Shift+6 nor Esc, typed while the box was up, may have had an effect on the main
    // window.
    QVERIFY(!ui().invertBox()->isChecked());
    QVERIFY(ui().document()->picture().bitmap() == picture);
}

// Ctrl+X and Esc in another top-level window belong to that window: both releases reach its
// control, and the main window neither closes nor restores.
void TestKeyboard::keysOfOtherWindowsPassUntouched() {
    QLineEdit other;
    other.show();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    other.setFocus();
    QTRY_COMPARE(keyTarget(), &other);
    keepAsRestorePoint(*ui().document(), solid(400, 220, Qt::green));
    const QImage picture = ui().document()->picture().bitmap();
    QCOMPARE(typeKey(Qt::Key_X, Qt::ControlModifier), 1);
    QCOMPARE(typeKey(Qt::Key_Escape, Qt::NoModifier), 1);
    QVERIFY(window->isVisible());
    QVERIFY(ui().document()->picture().bitmap() == picture);
}

// Two commands that fail: a save reports its error in a box, a paste stays silent.
void TestKeyboard::commandErrorIsShownPasteErrorIsNot() {
    // A save that cannot create its file: the error reaches the default error display.
    dialogAnswer = QStringLiteral("/nonexistent-quillo-folder/cat.bmp");
    ErrorBoxReader saveError;
    // Before the key, since the box appears while typeKey() is still running.
    saveError.arm();
    QCOMPARE(typeKey(Qt::Key_B, Qt::ControlModifier), 0);
    QVERIFY(saveError.critical);
    QCOMPARE(saveError.caption, WindowTitles::applicationTitle(*ui().document()));
    QVERIFY2(saveError.text.startsWith(QStringLiteral("Cannot create file")),
             qPrintable(saveError.text));
    QVERIFY(window->isVisible());

    // Pastes that fail say nothing and keep the picture.
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.bmp"));
    {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Begins with a bitmap's two signature letters, but no valid header follows.
        file.write("BM not really a bitmap");
    }
    ui().document()->setPicture(solid(400, 220, Qt::red));
    const QImage picture = ui().document()->picture().bitmap();
    // One file that exists but cannot be read as a picture, and one that does not exist.
    for (const QString& path : {broken, dir.filePath(QStringLiteral("missing.jpg"))}) {
        // The clipboard takes ownership in setMimeData(), so it is not deleted here.
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path)});
        QGuiApplication::clipboard()->setMimeData(data);
        ErrorBoxReader pasteError;
        pasteError.arm();
        QCOMPARE(typeKey(Qt::Key_V, Qt::ControlModifier), 0);
        // Lets a box that is shown late appear, so that the next check does not pass too early.
        QVERIFY(processPostedEvents());
        QVERIFY2(pasteError.text.isEmpty(), qPrintable(pasteError.text));
        QVERIFY(ui().document()->picture().bitmap() == picture);
    }
}

void TestKeyboard::edgeClickOpensListAndKeysChoose_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("layout");
    QTest::newRow("pen style") << QStringLiteral("m_penStyleBox") << int(Qt::Key_P) << 1;
    QTest::newRow("brush style") << QStringLiteral("m_brushPatternBox") << int(Qt::Key_R) << 2;
    QTest::newRow("pen width") << QStringLiteral("m_penWidthBox") << int(Qt::Key_W) << 0;
    QTest::newRow("zoom") << QStringLiteral("m_zoomBox") << int(Qt::Key_Z) << 2;
}

// Follows the edge click step by step: the key only sends it on its way, the list opens later, and
// from then on the arrow keys and Return work in the list.
void TestKeyboard::edgeClickOpensListAndKeysChoose() {
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(int, layout);
    enterLayout(layout);
    auto* box = qobject_cast<QComboBox*>(this->control(control));
    QVERIFY(box);
    // The rows rely on an entry below this one, as Down has to lead to index + 1.
    const int index = box->currentIndex();

    QCOMPARE(typeKey(key, Qt::ControlModifier), 0);
    // The click is on its way, not there yet: it arrives after the key handler.
    QVERIFY(!box->view()->isVisible());
    QCOMPARE(QApplication::focusWidget(), ui().canvasPanel());
    verifyEdgeClick(box);
    if (QTest::currentTestFailed())
        return;

    typeKey(Qt::Key_Down, Qt::NoModifier);
    // Both keys go to the open list, since typeKey() prefers an active popup to the focused
    // control.
    typeKey(Qt::Key_Return, Qt::NoModifier);
    QTRY_VERIFY(!box->view()->isVisible());
    QCOMPARE(box->currentIndex(), index + 1);
    QCOMPARE(QApplication::focusWidget(), box);
    // The boxes with a change event ran it, as after a choice with the mouse.
    if (box == ui().penWidthBox())
        QCOMPARE(ui().strokes()->pen().penWidth, 2);
    if (box == ui().zoomBox())
        QCOMPARE(ui().magnifier()->zoomLevel(), 40); // 250 %
}

// The click falls near the right end of the slider. From 50 or 0 the knob lies to its left and the
// value goes up by one; at 100 the knob itself is under the click and the value stays.
void TestKeyboard::edgeClickOnBrightSlider_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("after");
    QTest::newRow("on the track") << 50 << 51;
    QTest::newRow("from the left end") << 0 << 1;
    QTest::newRow("on the knob") << 100 << 100;
}

void TestKeyboard::edgeClickOnBrightSlider() {
    QFETCH(int, start);
    QFETCH(int, after);
    QSlider* slider = ui().brightnessSlider();
    slider->setValue(start);
    // The click moves the value by a single step, and the slider's page step must be the same
    // afterwards.
    const int pageStep = slider->pageStep();
    QCOMPARE(typeKey(Qt::Key_9, Qt::ShiftModifier), 0);
    // As with the lists, the click arrives only after the key handler is done.
    QCOMPARE(slider->value(), start);
    verifyEdgeClick(slider);
    QCOMPARE(slider->value(), after);
    QCOMPARE(slider->pageStep(), pageStep);
    // The change handler ran for a move, and the slider's own keys go on from there.
    QCOMPARE(slider->toolTip(), QStringLiteral("밝기(%1): Shift+9").arg(after));
    // Left is no shortcut, so its release reaches the slider, and the value goes down by one, for
    // example from 51 to 50.
    QCOMPARE(typeKey(Qt::Key_Left, Qt::NoModifier), 1);
    QCOMPARE(slider->value(), after - 1);
    // The click must have ended with its release, or the slider would go on following the mouse.
    QVERIFY(!slider->isSliderDown());
}

// Written out in place of QTEST_MAIN, because the tests need the program's own Application class.
// It is created first, as widgets cannot exist without an application object.
int main(int argc, char** argv) {
    Application app(argc, argv);
    TestKeyboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboard.moc"
