// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutDialog.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/WindowTitles.h"
#include "document/CanvasDocument.h"
#include "files/FileListModel.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/TestServices.h"
#include "widgets/FlatImageButton.h"
#include "widgets/GradientLabel.h"
#include "widgets/ImageStrip.h"
#include "widgets/MountGradient.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Exercises the main window's tray icon, its turning About button and the About box that button
// opens. init() opens a window before each test and cleanup() closes it, while the fixture base
// supplies the window, its services and access to its parts. Tray clicks are simulated by emitting
// the icon's activated signal, and the services' trayAvailable hook decides whether a tray exists.
// The box is modal, so its checks go through withAboutBox(), which runs them inside the box's own
// event loop and then expects the box to be gone.
bool sameImage(const QPixmap& a, const QPixmap& b) {
    // QImage counts two images of different formats as unequal, so both go to ARGB32 first. Size
    // counts too: a 16 x 16 picture does not equal a scaled one.
    return a.toImage().convertToFormat(QImage::Format_ARGB32) ==
           b.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Stands in for the web browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Called by name through QDesktopServices, so it has to stay a slot named "open" that takes
    // one QUrl.
    void open(const QUrl& url) { urls << url; }
};

// Records every key release that is delivered to a widget of the given window.
class KeyReleaseSpy : public QObject {
public:
    // A filter on the application sees an event before its receiver does, so a release counts even
    // if the widget goes on to ignore it.
    explicit KeyReleaseSpy(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~KeyReleaseSpy() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Key events pass through the QWindow as well; the cast gives null there, which leaves the
        // widget deliveries. A release that is ignored and handed on to a parent widget counts
        // again, so only a count of zero says something exact.
        if (event->type() == QEvent::KeyRelease && widget && widget->window() == m_window)
            ++count;
        // Lets the event continue to its receiver; returning true would swallow the keys under
        // test.
        return false;
    }

private:
    QWidget* m_window;
};

// QtTest runs the private slots in the order of declaration and pairs each test with the _data
// slot of the same name, calling init() and cleanup() around every data row. QObject has to stay
// the first base, as moc requires.
class TestTrayAbout : public QObject, MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void spinnerTurnsThroughEightFramesAndWraps();
    void spinnerKeepsTurningWhileHiddenAndUnderTheAboutBox();
    void trayMenuItems();
    void toggleMainWindow_data();
    void toggleMainWindow();
    void trayClicks_data();
    void trayClicks();
    void neverHiddenWithoutATray();
    void trayRetriesAndTrayLoss();
    void exitFromTrayMenuWhileHidden();
    void hidingTakesAnOpenAboutBoxAlong();
    void aboutBoxLayout();
    void eachShowingIsAFreshCentredBox();
    void dragMovesTheBox_data();
    void dragMovesTheBox();
    void pressOnHomePageOrButtonStartsNoDrag();
    void escReleaseClosesTheBoxOnly_data();
    void escReleaseClosesTheBoxOnly();
    void otherKeysLeaveTheBoxOpen();
    void closeButtonClosesAndFocusReturns();
    void homePageHoverLook();
    void homePageClickOpensTheAddress();

private:
    // Pretends a notification area is there and puts the icon in it.
    void provideTray();
    // Clicks the About button and runs `check` while the box is up; the box is closed
    // afterwards should `check` leave it open, so a failed check cannot hang the run.
    void withAboutBox(const std::function<void(AboutDialog*)>& check);
    // The window states the tray icon toggles between. visibility() works the state out from the
    // window afresh at each call, so nothing here can go stale.
    enum class Visibility { Shown, Minimised, Hidden };
    void bringInto(Visibility state);
    Visibility visibility() const;
};

void TestTrayAbout::init() {
    // A failure here makes QtTest skip the test function, so no test runs without its window.
    QVERIFY(openWindow());
}

void TestTrayAbout::cleanup() {
    closeWindow();
}

void TestTrayAbout::provideTray() {
    // Both steps are needed: the program hides its window only if the service reports a tray and
    // the icon is itself visible. neverHiddenWithoutATray() takes them away one at a time.
    services->trayAvailable = [] { return true; };
    ui().trayIcon()->show();
}

// A QVERIFY that fails inside `check` returns from the lambda alone. The failure is recorded,
// control comes back here to close the box, and the calling test then continues after this call.
void TestTrayAbout::withAboutBox(const std::function<void(AboutDialog*)>& check) {
    bool ran = false;
    // Looks for the box in every event loop until it is up: the click shows it modally, and the
    // check runs inside that box's own loop.
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, window.get(), [&] {
        // Guarded because `check` may close the box, which destroys it; the pointer is then null
        // when the closing step below looks at it.
        QPointer<AboutDialog> box = ui().aboutDialog();
        if (!box || !box->isVisible())
            return;
        // Has to come before `check`, which may run event loops of its own: a timer still ticking
        // would start the same check again inside the first.
        watch.stop();
        // Set before the check, so that a check that fails is not also reported as a box that did
        // not come up.
        ran = true;
        if (QTest::qWaitForWindowExposed(box))
            check(box);
        if (box)
            box->close();
    });
    // Started before the click, because the click does not return while the modal box is open.
    watch.start();
    QTest::mouseClick(ui().aboutButton(), Qt::LeftButton);
    QVERIFY2(ran, "the About box did not come up");
    // The box is gone once the click has returned.
    QVERIFY(!ui().aboutDialog());
    // Looks among the window's children too, which catches a box that was merely hidden or
    // forgotten instead of destroyed.
    QVERIFY(window->findChildren<AboutDialog*>().isEmpty());
}

// Expects a window that is shown, as init() leaves it, so Shown needs no step. Hidden works
// through the tray toggle and therefore needs provideTray() first.
void TestTrayAbout::bringInto(Visibility state) {
    if (state == Visibility::Minimised) {
        window->showMinimized();
        // The window system may report the new state later, hence the wait instead of a single
        // look.
        QTRY_VERIFY(window->isMinimized());
    } else if (state == Visibility::Hidden) {
        Q_EMIT ui().trayIcon()->activated(QSystemTrayIcon::Trigger);
    }
    QCOMPARE(visibility(), state);
}

TestTrayAbout::Visibility TestTrayAbout::visibility() const {
    // Asked first, so that a window hidden while minimised counts as Hidden and not as Minimised.
    if (!window->isVisible())
        return Visibility::Hidden;
    return window->isMinimized() ? Visibility::Minimised : Visibility::Shown;
}

void TestTrayAbout::spinnerTurnsThroughEightFramesAndWraps() {
    QVERIFY(ui().spinnerTimer()->isActive());
    QCOMPARE(ui().spinnerTimer()->interval(), 150);
    ui().spinnerTimer()->stop(); // the ticks below are ours
    const int first = ui().spinnerFrame();
    // Sixteen ticks are two full turns, so the wrap is crossed wherever the spinner stood.
    // Starting at frame 5, tick 3 gives (5 + 3) % 8 = 0 and tick 16 gives 5 again.
    for (int tick = 1; tick <= 16; ++tick) {
        ui().invoke("advanceSpinner");
        QCOMPARE(ui().spinnerFrame(), (first + tick) % 8);
        // Checks the picture on the button as well, since the frame number could advance without
        // the button being redrawn.
        QVERIFY(sameImage(ui().aboutButton()->image(),
                          ImageStrip::spinnerFrame((first + tick) % ImageStrip::SpinnerFrames)));
    }
}

void TestTrayAbout::spinnerKeepsTurningWhileHiddenAndUnderTheAboutBox() {
    provideTray();
    Q_EMIT ui().trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(!window->isVisible());
    int before = ui().spinnerFrame();
    // Here the real timer does the work. At 150 ms a frame, a full turn of eight takes 1.2 s, and
    // the wait ends at the first change it sees.
    QTRY_VERIFY(ui().spinnerFrame() != before);
    // Brings the window back, because withAboutBox() has to click a button on it.
    Q_EMIT ui().trayIcon()->activated(QSystemTrayIcon::Trigger);

    withAboutBox([&](AboutDialog*) {
        before = ui().spinnerFrame();
        QTRY_VERIFY(ui().spinnerFrame() != before);
    });
}

void TestTrayAbout::trayMenuItems() {
    QCOMPARE(ui().trayIcon()->contextMenu(), ui().trayMenu());
    // Comparing whole lists fixes the order and also rules out additional entries or separators.
    QCOMPARE(ui().trayMenu()->actions(),
             (QList<QAction*>{ui().trayShowHideAction(), ui().trayExitAction()}));
    QCOMPARE(ui().trayShowHideAction()->text(), QStringLiteral(" Quillo (&M)"));
    QCOMPARE(ui().trayExitAction()->text(), QStringLiteral(" 끝내기 (&X)"));
    QVERIFY(sameImage(ui().trayShowHideAction()->icon().pixmap(16, 16),
                      ImageStrip::image(ImageStrip::Logo)));
    QVERIFY(sameImage(ui().trayExitAction()->icon().pixmap(16, 16),
                      ImageStrip::image(ImageStrip::Cross)));
    QVERIFY(!ui().trayMenu()->defaultAction());
    QCOMPARE(ui().trayIcon()->toolTip(), WindowTitles::applicationTitle(*ui().document()));

    // The checks so far need no tray, but hiding does: without this the first trigger below would
    // leave the window shown.
    provideTray();
    ui().trayShowHideAction()->trigger();
    QCOMPARE(visibility(), Visibility::Hidden);
    ui().trayShowHideAction()->trigger();
    QCOMPARE(visibility(), Visibility::Shown);
}

void TestTrayAbout::toggleMainWindow_data() {
    QTest::addColumn<Visibility>("start");
    QTest::addColumn<Visibility>("afterFirst");
    QTest::addColumn<Visibility>("afterSecond");
    QTest::newRow("shown") << Visibility::Shown << Visibility::Hidden << Visibility::Shown;
    // A minimised window is brought up by the first click, not hidden. It therefore goes through
    // the same states as a hidden one.
    QTest::newRow("minimised") << Visibility::Minimised << Visibility::Shown << Visibility::Hidden;
    QTest::newRow("hidden") << Visibility::Hidden << Visibility::Shown << Visibility::Hidden;
}

void TestTrayAbout::toggleMainWindow() {
    QFETCH(Visibility, start);
    QFETCH(Visibility, afterFirst);
    QFETCH(Visibility, afterSecond);
    provideTray();
    bringInto(start);
    Q_EMIT ui().trayIcon()->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(visibility(), afterFirst);
    // The program's own flag has to agree with what the window shows after each click.
    QCOMPARE(ui().isHiddenToTray(), afterFirst == Visibility::Hidden);
    Q_EMIT ui().trayIcon()->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(visibility(), afterSecond);
    QCOMPARE(ui().isHiddenToTray(), afterSecond == Visibility::Hidden);
    // The icon stays in the tray throughout.
    QVERIFY(ui().trayIcon()->isVisible());
}

void TestTrayAbout::trayClicks_data() {
    using R = QSystemTrayIcon::ActivationReason;
    QTest::addColumn<QList<R>>("reports");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("left") << QList<R>{R::Trigger} << true;
    QTest::newRow("left twice") << QList<R>{R::Trigger, R::Trigger} << false;
    // A double click arrives as Trigger and then DoubleClick. The first hides the window and the
    // second has to be ignored; if it toggled as well, the result would be false, as in the row
    // above.
    QTest::newRow("double click") << QList<R>{R::Trigger, R::DoubleClick} << true;
    QTest::newRow("right") << QList<R>{R::Context} << false;
    QTest::newRow("middle") << QList<R>{R::MiddleClick} << false;
}

void TestTrayAbout::trayClicks() {
    QFETCH(QList<QSystemTrayIcon::ActivationReason>, reports);
    QFETCH(bool, hidden);
    provideTray();
    for (QSystemTrayIcon::ActivationReason reason : reports)
        Q_EMIT ui().trayIcon()->activated(reason);
    // Only the state after the last report is compared, so a row tells the net effect of its
    // clicks.
    QCOMPARE(window->isHidden(), hidden);
}

void TestTrayAbout::neverHiddenWithoutATray() {
    // First case: the icon is set visible but the service denies that there is a tray. A window
    // hidden now would leave the user no icon to bring it back with.
    services->trayAvailable = [] { return false; };
    ui().trayIcon()->show();
    Q_EMIT ui().trayIcon()->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(visibility(), Visibility::Shown);

    // Second case, the other way round: there is a tray, but the icon is not in it.
    services->trayAvailable = [] { return true; };
    ui().trayIcon()->hide(); // the icon never made it into the tray
    Q_EMIT ui().trayIcon()->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(visibility(), Visibility::Shown);
}

void TestTrayAbout::trayRetriesAndTrayLoss() {
    ui().trayWatchTimer()->stop(); // the ticks below are ours
    ui().trayIcon()->hide();
    bool available = false;
    // Captures by reference, so changing `available` below changes the answer at the next
    // checkTray().
    services->trayAvailable = [&] { return available; };
    // Thirty retries in vain, one short of the limit, so that the next call is the last that may
    // still succeed.
    for (int i = 0; i < 30; ++i)
        ui().invoke("checkTray");
    QVERIFY(!ui().trayIcon()->isVisible());
    available = true;
    ui().invoke("checkTray"); // the 31st retry finds the tray
    QVERIFY(ui().trayIcon()->isVisible());

    // The tray goes away while the application hides in it: it comes back by itself.
    Q_EMIT ui().trayIcon()->activated(QSystemTrayIcon::Trigger);
    QCOMPARE(visibility(), Visibility::Hidden);
    // A tick while the tray is still there must not bring the window back; only the loss of the
    // tray may.
    ui().invoke("checkTray");
    QCOMPARE(visibility(), Visibility::Hidden);
    available = false;
    ui().invoke("checkTray");
    QCOMPARE(visibility(), Visibility::Shown);

    // After 31 retries the program gives up on the icon.
    ui().trayIcon()->hide();
    ui().invoke("checkTray");
    // The tray has to be available again here. Otherwise the icon would stay out for want of a
    // tray, and the check would say nothing about giving up. Finding the tray on the 31st try did
    // not grant new retries.
    available = true;
    ui().invoke("checkTray");
    QVERIFY(!ui().trayIcon()->isVisible());
}

void TestTrayAbout::exitFromTrayMenuWhileHidden() {
    provideTray();
    // Gives the list an entry to lose: on an empty list the count of 0 below would hold even if
    // exiting did nothing.
    ui().fileList()->prepend(QStringLiteral("/a.bmp"), QStringLiteral("열기"),
                             QDateTime::currentDateTime(), ui().document()->openedAtCanvasSize());
    Q_EMIT ui().trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(window->isHidden());
    ui().trayExitAction()->trigger();
    QCOMPARE(ui().fileList()->count(), 0);
    QVERIFY(ui().document()->restorePoint().isNull()); // the window's close ran
}

void TestTrayAbout::hidingTakesAnOpenAboutBoxAlong() {
    provideTray();
    // The tray signal is emitted from inside the box's modal loop, so the main window is hidden
    // and shown again while the click on the About button is still waiting to return.
    withAboutBox([&](AboutDialog* box) {
        Q_EMIT ui().trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window->isHidden());
        QVERIFY(box->isHidden());
        QCOMPARE(ui().aboutDialog(), box); // hidden, not closed
        Q_EMIT ui().trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());
        QVERIFY(box->isVisible());
    });
}

void TestTrayAbout::aboutBoxLayout() {
    withAboutBox([&](AboutDialog* box) {
        QCOMPARE(ui().aboutDialog(), box);
        QCOMPARE(box->parentWidget(), window.get());
        QVERIFY(box->isWindow());
        QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(box->isModal());
        QCOMPARE(box->size(), QSize(334, 224));
        QCOMPARE(box->font().family(), QStringLiteral("Arial"));
        QCOMPARE(box->font().pixelSize(), 11);

        QCOMPARE(part<MountGradient>(box, "gradient")->geometry(), QRect(0, 0, 334, 224));
        QCOMPARE(part<MountGradient>(box, "gradient")->startColor(), QColor(0, 0, 0));
        QCOMPARE(part<MountGradient>(box, "gradient")->endColor(), QColor(0, 0, 255));
        QCOMPARE(part<QLabel>(box, "picture")->geometry(), QRect(0, 0, 161, 169));
        QVERIFY(part<QLabel>(box, "picture")->hasScaledContents());
        // The pixmap keeps its own 178 x 182 pixels; the label scales it down to its 161 x 169
        // when painting.
        QCOMPARE(part<QLabel>(box, "picture")->pixmap().size(), QSize(178, 182));
        QCOMPARE(part<QWidget>(box, "bevel")->geometry(), box->rect());
        QCOMPARE(part<QPushButton>(box, "closeButton")->geometry(), QRect(235, 175, 75, 25));
        QCOMPARE(part<QPushButton>(box, "closeButton")->text(), QStringLiteral("닫기 (Esc)"));
        // Focus arrives with the activation of the window, which can come after it is exposed, so
        // this waits.
        QTRY_COMPARE(QApplication::focusWidget(), part<QPushButton>(box, "closeButton"));

        // Expected look of one label. `start` is the colour its gradient begins with, which is the
        // only end checked here.
        struct Row {
            GradientLabel* label;
            QRect geometry;
            QString text;
            int pixelSize;
            bool bold;
            QColor start;
        };
        const Row rows[] = {
            {part<GradientLabel>(box, "welcomeLabel"),
             {170, 30, 142, 25},
             "Welcome to",
             16,
             true,
             {128, 128, 128}},
            {part<GradientLabel>(box, "makerLabel"),
             {170, 52, 142, 25},
             "Telvari Program",
             19,
             true,
             {128, 128, 128}},
            {part<GradientLabel>(box, "emailLabel"),
             {170, 147, 142, 20},
             AboutDialog::makerEmail(),
             13,
             false,
             {0, 128, 255}},
            {part<GradientLabel>(box, "programLabel"),
             {170, 80, 142, 25},
             "Quillo",
             21,
             true,
             {0, 255, 0}},
            {part<GradientLabel>(box, "homePageLabel"),
             {170, 130, 142, 20},
             AboutDialog::makerHomePage(),
             13,
             false,
             {0, 128, 255}},
        };
        for (const Row& row : rows) {
            QCOMPARE(row.label->geometry(), row.geometry);
            QCOMPARE(row.label->text(), row.text);
            QCOMPARE(row.label->font().family(), QStringLiteral("Arial"));
            QCOMPARE(row.label->font().pixelSize(), row.pixelSize);
            QCOMPARE(row.label->font().bold(), row.bold);
            QCOMPARE(row.label->startColor(), row.start);
        }
        // The rows above take these two texts from AboutDialog itself, so empty ones would match
        // empty labels unnoticed.
        QVERIFY(!AboutDialog::makerEmail().isEmpty());
        QVERIFY(!AboutDialog::makerHomePage().isEmpty());

        // What lies on top where: the bevel covers the picture and the first labels.
        const auto topAt = [box](const QWidget* w) { return box->childAt(w->geometry().center()); };
        // childAt() takes box coordinates, and geometry() gives those for direct children of the
        // box. The centre of the welcome label is (240, 42), where the bevel answers; that of the
        // program label is (240, 92), where the label itself does.
        QCOMPARE(topAt(part<GradientLabel>(box, "welcomeLabel")), part<QWidget>(box, "bevel"));
        QCOMPARE(topAt(part<GradientLabel>(box, "emailLabel")), part<QWidget>(box, "bevel"));
        QCOMPARE(topAt(part<QLabel>(box, "picture")), part<QWidget>(box, "bevel"));
        QCOMPARE(topAt(part<GradientLabel>(box, "programLabel")),
                 part<GradientLabel>(box, "programLabel"));
        QCOMPARE(topAt(part<GradientLabel>(box, "homePageLabel")),
                 part<GradientLabel>(box, "homePageLabel"));

        // Letters drawn with the gradient: the program's name shows its lime near the top.
        const QImage shot = box->grab().toImage();
        bool greenish = false;
        // Scans the upper 12 of the label's 25 rows, over its right-hand 62 columns, until one
        // pixel fits.
        for (int y = 80; y < 92 && !greenish; ++y)
            for (int x = 250; x < 312 && !greenish; ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The start colour (0, 255, 0) passes. The box's background runs from black to
                // blue and has no green, so it cannot pass for a letter.
                greenish = c.green() > 200 && c.red() < 120 && c.blue() < 120;
            }
        QVERIFY(greenish);
    });
}

void TestTrayAbout::eachShowingIsAFreshCentredBox() {
    // Moves the window first, so that a box placed at a fixed spot on the screen would not pass as
    // centred on it.
    window->move(window->pos() + QPoint(-60, 40));
    QPointer<AboutDialog> first;
    for (int showing = 0; showing < 2; ++showing) {
        withAboutBox([&](AboutDialog* box) {
            QVERIFY(box != first);
            const QPoint offset = box->frameGeometry().center() - window->frameGeometry().center();
            // Centres are whole pixels, so sizes that differ in parity can put them slightly
            // apart; two pixels in all are allowed.
            QVERIFY2(offset.manhattanLength() <= 2,
                     qPrintable(QStringLiteral("off by %1, %2").arg(offset.x()).arg(offset.y())));
            first = box;
            // The second showing has to be centred again, which fails if the last position is
            // remembered.
            box->move(box->pos() + QPoint(100, 70)); // where a drag might leave it
        });
        QVERIFY(!first); // destroyed as it closed
    }
}

void TestTrayAbout::dragMovesTheBox_data() {
    QTest::addColumn<QString>("handle");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("bevel, left") << "m_bevel" << Qt::LeftButton;
    QTest::newRow("bevel, right") << "m_bevel" << Qt::RightButton;
    QTest::newRow("program label, left") << "m_programLabel" << Qt::LeftButton;
    QTest::newRow("program label, right") << "m_programLabel" << Qt::RightButton;
}

void TestTrayAbout::dragMovesTheBox() {
    QFETCH(QString, handle);
    QFETCH(Qt::MouseButton, button);
    withAboutBox([&](AboutDialog* box) {
        // The handle strings are mere row keys: "m_bevel" selects the bevel and anything else the
        // program label.
        QWidget* target = handle == "m_bevel" ? part<QWidget>(box, "bevel")
                                              : part<GradientLabel>(box, "programLabel");
        const QPoint start = box->pos();
        // Points are kept in screen coordinates and mapped back for each event, because the target
        // moves along with the box and its local coordinates shift under the cursor.
        const QPoint pressAt = target->mapToGlobal(QPoint(20, 10));
        QTest::mousePress(target, button, {}, target->mapFromGlobal(pressAt));
        // Two moves; the box follows the cursor's whole travel.
        const QPoint firstAt = pressAt + QPoint(35, -20);
        QTest::mouseMove(target, target->mapFromGlobal(firstAt));
        QCOMPARE(box->pos(), start + QPoint(35, -20));
        const QPoint secondAt = firstAt + QPoint(-50, 64);
        QTest::mouseMove(target, target->mapFromGlobal(secondAt));
        // Measured from the press, not from the last move: (35, -20) + (-50, 64) puts the box at
        // start + (-15, 44). In the target's coordinates this point is (-30, 74), as the box had
        // already moved by (35, -20).
        QCOMPARE(box->pos(), start + (secondAt - pressAt));
        QTest::mouseRelease(target, button, {}, target->mapFromGlobal(secondAt));
        // Moves after the release leave the box where it is.
        const QPoint resting = box->pos();
        QTest::mouseMove(target, target->mapFromGlobal(secondAt + QPoint(30, 30)));
        QCOMPARE(box->pos(), resting);
        QVERIFY(box->isVisible());
    });
}

void TestTrayAbout::pressOnHomePageOrButtonStartsNoDrag() {
    withAboutBox([&](AboutDialog* box) {
        for (QWidget* target : {static_cast<QWidget*>(part<GradientLabel>(box, "homePageLabel")),
                                static_cast<QWidget*>(part<QPushButton>(box, "closeButton"))}) {
            const QPoint start = box->pos();
            // The right button also drags the box by its other parts, but here it neither presses
            // the close button nor opens the home page, so the box stays up for the next target.
            QTest::mousePress(target, Qt::RightButton, {}, QPoint(5, 5));
            QTest::mouseMove(target, QPoint(40, 15));
            QTest::mouseRelease(target, Qt::RightButton, {}, QPoint(40, 15));
            QCOMPARE(box->pos(), start);
        }
    });
}

void TestTrayAbout::escReleaseClosesTheBoxOnly_data() {
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("plain") << Qt::KeyboardModifiers();
    QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("ctrl+alt") << (Qt::ControlModifier | Qt::AltModifier);
}

void TestTrayAbout::escReleaseClosesTheBoxOnly() {
    QFETCH(Qt::KeyboardModifiers, modifiers);
    // Created before the box and alive after it, so it also catches a release that reaches the
    // main window once the box has closed.
    KeyReleaseSpy mainWindowKeys(window.get());
    withAboutBox([&](AboutDialog* box) {
        // Keys sent to the window handle go to the focused widget, so the box has to be active
        // first.
        QVERIFY(QTest::qWaitForWindowActive(box));
        QPointer<AboutDialog> guard = box;
        QTest::keyPress(box->windowHandle(), Qt::Key_Escape, modifiers);
        QVERIFY(box->isVisible()); // the press does nothing
        if (modifiers == Qt::NoModifier) {
            QTest::keyRelease(box->windowHandle(), Qt::Key_Escape);
        } else {
            // Straight to the focused control: QTest would release the modifier keys after
            // Esc, into a window that is gone by then.
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, modifiers);
            QApplication::sendEvent(QApplication::focusWidget(), &release);
        }
        // The box has to be out of sight at once, but its destruction may wait for the event loop,
        // which the next line allows for.
        QVERIFY(!guard || !guard->isVisible());
        QTRY_VERIFY(!guard);
    });
    QCOMPARE(mainWindowKeys.count, 0);
}

void TestTrayAbout::otherKeysLeaveTheBoxOpen() {
    withAboutBox([&](AboutDialog* box) {
        QVERIFY(QTest::qWaitForWindowActive(box));
        for (Qt::Key key : {Qt::Key_A, Qt::Key_X, Qt::Key_F4}) {
            // A click is a press and a release, so this covers the release too, the half on which
            // Esc closes the box.
            QTest::keyClick(box->windowHandle(), key, Qt::ControlModifier);
            QVERIFY(box->isVisible());
        }
    });
}

void TestTrayAbout::closeButtonClosesAndFocusReturns() {
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Puts the focus on a control other than the About button, so that its return can be told from
    // focus simply staying on the clicked button.
    ui().penWidthBox()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui().penWidthBox()));
    withAboutBox([&](AboutDialog* box) {
        QPointer<AboutDialog> guard = box;
        QTest::mouseClick(part<QPushButton>(box, "closeButton"), Qt::LeftButton);
        // From here on `box` may dangle. withAboutBox() copes because it holds a guarded pointer
        // of its own.
        QTRY_VERIFY(!guard);
    });
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(ui().penWidthBox()));
}

void TestTrayAbout::homePageHoverLook() {
    withAboutBox([&](AboutDialog* box) {
        GradientLabel* label = part<GradientLabel>(box, "homePageLabel");
        const auto hovered = [label] {
            return label->startColor() == QColor(128, 128, 128) && label->font().underline();
        };
        // Not the mere opposite of `hovered`: a label with just its colour or just its underline
        // changed satisfies neither, so a half-applied look fails.
        const auto normal = [label] {
            return label->startColor() == QColor(0, 128, 255) && !label->font().underline();
        };
        QVERIFY(normal());
        // Moves without a button, as the pointer sends them (QTest's own go through the cursor,
        // which the offscreen platform gives to the wrong window).
        const auto moveOver = [label](QPoint at) {
            QMouseEvent move(QEvent::MouseMove, at, label->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(label, &move);
        };
        // Kept for the last check, which asks for the very same pixels once the pointer has left.
        const QImage before = label->grab().toImage();
        moveOver(QPoint(100, 10));
        QVERIFY(hovered());
        QVERIFY(label->grab().toImage() != before); // the look is drawn, not just set
        // Moving about on the label keeps it; only leaving the label undoes it.
        moveOver(QPoint(20, 15));
        QVERIFY(hovered());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
        QVERIFY(normal());
        QCOMPARE(label->grab().toImage(), before);
    });
}

void TestTrayAbout::homePageClickOpensTheAddress() {
    UrlCatcher browser;
    // fromUserInput() adds a scheme if the address has none, and the handler below is registered
    // for that scheme.
    const QUrl expected = QUrl::fromUserInput(AboutDialog::makerHomePage());
    QDesktopServices::setUrlHandler(expected.scheme(), &browser, "open");
    withAboutBox([&](AboutDialog* box) {
        // The right click comes first, while the list is still empty, so an address opened by it
        // cannot be mistaken for the left click's.
        QTest::mouseClick(part<GradientLabel>(box, "homePageLabel"), Qt::RightButton, {},
                          QPoint(100, 10));
        QVERIFY(browser.urls.isEmpty());
        QTest::mouseClick(part<GradientLabel>(box, "homePageLabel"), Qt::LeftButton, {},
                          QPoint(100, 10));
        // Compares the whole list, so a click that opens the address twice fails too.
        QCOMPARE(browser.urls, QList<QUrl>{expected});
        QVERIFY(box->isVisible()); // the box stays open
    });
    // The handler is set for the whole process, so it is removed while `browser` still exists. A
    // check that fails above returns from its lambda only, so this line is still reached.
    QDesktopServices::unsetUrlHandler(expected.scheme());
}

int main(int argc, char** argv) {
    // Has to exist before any widget is made, and outlives the test object because it is declared
    // first.
    Application app(argc, argv);
    TestTrayAbout test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trayabout.moc"
