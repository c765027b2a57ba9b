#include "app/QuilloApplication.h"
#include "app/TAboutForm.h"
#include "app/TQuilloMainForm.h"
#include "files/MemoryDB.h"
#include "widgets/FlatImageButton.h"
#include "widgets/GradientLabel.h"
#include "widgets/ImageStrip.h"
#include "widgets/MountGradient.h"

#include <QAction>
#include <QComboBox>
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

bool sameImage(const QPixmap& a, const QPixmap& b) {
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
    void open(const QUrl& url) { urls << url; }
};

// Records every key release that is delivered to a widget of the given window.
class KeyReleaseSpy : public QObject {
public:
    explicit KeyReleaseSpy(QWidget* window) : mWindow(window) { qApp->installEventFilter(this); }
    ~KeyReleaseSpy() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::KeyRelease && widget && widget->window() == mWindow)
            ++count;
        return false;
    }

private:
    QWidget* mWindow;
};

class TestTrayAbout : public QObject {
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
    std::unique_ptr<TQuilloMainForm> form;
    // Pretends a notification area is there and puts the icon in it.
    void provideTray();
    // Clicks the About button and runs `check` while the box is up; the box is closed
    // afterwards should `check` leave it open, so a failed check cannot hang the run.
    void withAboutBox(const std::function<void(TAboutForm*)>& check);
    enum class Visibility { Shown, Minimised, Hidden };
    void bringInto(Visibility state);
    Visibility visibility() const;
};

void TestTrayAbout::init() {
    form = std::make_unique<TQuilloMainForm>();
    form->showCentered();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestTrayAbout::cleanup() {
    form.reset();
}

void TestTrayAbout::provideTray() {
    form->TrayAvailable = [] { return true; };
    form->QuilloTrayIcon->show();
}

void TestTrayAbout::withAboutBox(const std::function<void(TAboutForm*)>& check) {
    bool ran = false;
    QTimer::singleShot(0, form.get(), [&] {
        ran = true;
        QPointer<TAboutForm> box = form->ActiveAboutForm;
        QVERIFY(box);
        if (QTest::qWaitForWindowExposed(box))
            check(box);
        if (box)
            box->close();
    });
    QTest::mouseClick(form->AboutButton, Qt::LeftButton);
    QVERIFY(ran);
    // The box is gone once the click has returned.
    QVERIFY(!form->ActiveAboutForm);
    QVERIFY(form->findChildren<TAboutForm*>().isEmpty());
}

void TestTrayAbout::bringInto(Visibility state) {
    if (state == Visibility::Minimised) {
        form->showMinimized();
        QTRY_VERIFY(form->isMinimized());
    } else if (state == Visibility::Hidden) {
        form->ToggleMainWindow();
    }
    QCOMPARE(visibility(), state);
}

TestTrayAbout::Visibility TestTrayAbout::visibility() const {
    if (!form->isVisible())
        return Visibility::Hidden;
    return form->isMinimized() ? Visibility::Minimised : Visibility::Shown;
}

void TestTrayAbout::spinnerTurnsThroughEightFramesAndWraps() {
    QVERIFY(form->RotateTimer->isActive());
    QCOMPARE(form->RotateTimer->interval(), 150);
    form->RotateTimer->stop(); // the ticks below are ours
    form->AboutButtonImageIndex = 0;
    for (int tick = 1; tick <= 16; ++tick) {
        form->RotateTimerTimer();
        QCOMPARE(form->AboutButtonImageIndex, tick % 8);
        QVERIFY(sameImage(form->AboutButton->image(), ImageStrip::image(tick % 8)));
    }
}

void TestTrayAbout::spinnerKeepsTurningWhileHiddenAndUnderTheAboutBox() {
    provideTray();
    form->ToggleMainWindow();
    QVERIFY(!form->isVisible());
    int before = form->AboutButtonImageIndex;
    QTRY_VERIFY(form->AboutButtonImageIndex != before);
    form->ToggleMainWindow();

    withAboutBox([&](TAboutForm*) {
        before = form->AboutButtonImageIndex;
        QTRY_VERIFY(form->AboutButtonImageIndex != before);
    });
}

void TestTrayAbout::trayMenuItems() {
    QCOMPARE(form->QuilloTrayIcon->contextMenu(), form->QuilloTrayPopup);
    QCOMPARE(form->QuilloTrayPopup->actions(), (QList<QAction*>{form->TrayMenu1, form->TrayMenu2}));
    QCOMPARE(form->TrayMenu1->text(), QStringLiteral(" Quillo (&M)"));
    QCOMPARE(form->TrayMenu2->text(), QStringLiteral(" 끝내기 (&X)"));
    QVERIFY(sameImage(form->TrayMenu1->icon().pixmap(16, 16), ImageStrip::image(12)));
    QVERIFY(sameImage(form->TrayMenu2->icon().pixmap(16, 16), ImageStrip::image(13)));
    QVERIFY(!form->QuilloTrayPopup->defaultAction());
    QCOMPARE(form->QuilloTrayIcon->toolTip(), form->ApplicationTitle);

    provideTray();
    form->TrayMenu1->trigger();
    QCOMPARE(visibility(), Visibility::Hidden);
    form->TrayMenu1->trigger();
    QCOMPARE(visibility(), Visibility::Shown);
}

void TestTrayAbout::toggleMainWindow_data() {
    QTest::addColumn<Visibility>("start");
    QTest::addColumn<Visibility>("afterFirst");
    QTest::addColumn<Visibility>("afterSecond");
    QTest::newRow("shown") << Visibility::Shown << Visibility::Hidden << Visibility::Shown;
    QTest::newRow("minimised") << Visibility::Minimised << Visibility::Shown << Visibility::Hidden;
    QTest::newRow("hidden") << Visibility::Hidden << Visibility::Shown << Visibility::Hidden;
}

void TestTrayAbout::toggleMainWindow() {
    QFETCH(Visibility, start);
    QFETCH(Visibility, afterFirst);
    QFETCH(Visibility, afterSecond);
    provideTray();
    bringInto(start);
    form->ToggleMainWindow();
    QCOMPARE(visibility(), afterFirst);
    QCOMPARE(form->HiddenToTray(), afterFirst == Visibility::Hidden);
    form->ToggleMainWindow();
    QCOMPARE(visibility(), afterSecond);
    QCOMPARE(form->HiddenToTray(), afterSecond == Visibility::Hidden);
    // The icon stays in the tray throughout.
    QVERIFY(form->QuilloTrayIcon->isVisible());
}

void TestTrayAbout::trayClicks_data() {
    using R = QSystemTrayIcon::ActivationReason;
    QTest::addColumn<QList<R>>("reports");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("left") << QList<R>{R::Trigger} << true;
    QTest::newRow("left twice") << QList<R>{R::Trigger, R::Trigger} << false;
    QTest::newRow("double click") << QList<R>{R::Trigger, R::DoubleClick} << true;
    QTest::newRow("right") << QList<R>{R::Context} << false;
    QTest::newRow("middle") << QList<R>{R::MiddleClick} << false;
}

void TestTrayAbout::trayClicks() {
    QFETCH(QList<QSystemTrayIcon::ActivationReason>, reports);
    QFETCH(bool, hidden);
    provideTray();
    for (QSystemTrayIcon::ActivationReason reason : reports)
        Q_EMIT form->QuilloTrayIcon->activated(reason);
    QCOMPARE(form->isHidden(), hidden);
}

void TestTrayAbout::neverHiddenWithoutATray() {
    form->TrayAvailable = [] { return false; };
    form->QuilloTrayIcon->show();
    form->ToggleMainWindow();
    QCOMPARE(visibility(), Visibility::Shown);

    form->TrayAvailable = [] { return true; };
    form->QuilloTrayIcon->hide(); // the icon never made it into the tray
    form->ToggleMainWindow();
    QCOMPARE(visibility(), Visibility::Shown);
}

void TestTrayAbout::trayRetriesAndTrayLoss() {
    form->TrayWatchTimer->stop(); // the ticks below are ours
    form->QuilloTrayIcon->hide();
    bool available = false;
    form->TrayAvailable = [&] { return available; };
    for (int i = 0; i < 30; ++i)
        form->TrayWatchTimerTimer();
    QVERIFY(!form->QuilloTrayIcon->isVisible());
    available = true;
    form->TrayWatchTimerTimer(); // the 31st retry finds the tray
    QVERIFY(form->QuilloTrayIcon->isVisible());

    // The tray goes away while the application hides in it: it comes back by itself.
    form->ToggleMainWindow();
    QCOMPARE(visibility(), Visibility::Hidden);
    form->TrayWatchTimerTimer();
    QCOMPARE(visibility(), Visibility::Hidden);
    available = false;
    form->TrayWatchTimerTimer();
    QCOMPARE(visibility(), Visibility::Shown);

    // After 31 retries the program gives up on the icon.
    form->QuilloTrayIcon->hide();
    form->TrayWatchTimerTimer();
    available = true;
    form->TrayWatchTimerTimer();
    QVERIFY(!form->QuilloTrayIcon->isVisible());
}

void TestTrayAbout::exitFromTrayMenuWhileHidden() {
    provideTray();
    form->ToggleMainWindow();
    QVERIFY(form->isHidden());
    form->TrayMenu2->trigger();
    QVERIFY(!form->MemoryDB->Active());
    QVERIFY(form->ScratchBitmap.isNull()); // the window's close ran
}

void TestTrayAbout::hidingTakesAnOpenAboutBoxAlong() {
    provideTray();
    withAboutBox([&](TAboutForm* box) {
        Q_EMIT form->QuilloTrayIcon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(form->isHidden());
        QVERIFY(box->isHidden());
        QCOMPARE(form->ActiveAboutForm, box); // hidden, not closed
        Q_EMIT form->QuilloTrayIcon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(form->isVisible());
        QVERIFY(box->isVisible());
    });
}

void TestTrayAbout::aboutBoxLayout() {
    withAboutBox([&](TAboutForm* box) {
        QCOMPARE(form->ActiveAboutForm, box);
        QCOMPARE(box->parentWidget(), form.get());
        QVERIFY(box->isWindow());
        QVERIFY(box->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(box->isModal());
        QCOMPARE(box->size(), QSize(334, 224));
        QCOMPARE(box->font().family(), QStringLiteral("Arial"));
        QCOMPARE(box->font().pixelSize(), 11);
        QCOMPARE(box->Tag, 0);

        QCOMPARE(box->AboutGradient->geometry(), QRect(0, 0, 334, 224));
        QCOMPARE(box->AboutGradient->startColor(), QColor(0, 0, 0));
        QCOMPARE(box->AboutGradient->endColor(), QColor(0, 0, 255));
        QCOMPARE(box->Image1->geometry(), QRect(0, 0, 161, 169));
        QVERIFY(box->Image1->hasScaledContents());
        QCOMPARE(box->Image1->pixmap().size(), QSize(178, 182));
        QCOMPARE(box->AboutBevel->geometry(), box->rect());
        QCOMPARE(box->CloseButton->geometry(), QRect(235, 175, 75, 25));
        QCOMPARE(box->CloseButton->text(), QStringLiteral("닫기 (Esc)"));
        QTRY_COMPARE(QApplication::focusWidget(), box->CloseButton);

        struct Row {
            GradientLabel* label;
            QRect geometry;
            QString text;
            int pixelSize;
            bool bold;
            QColor start;
        };
        const Row rows[] = {
            {box->WelcomeLabel, {170, 30, 142, 25}, "Welcome to", 16, true, {128, 128, 128}},
            {box->TelvariLabel, {170, 52, 142, 25}, "Telvari Program", 19, true, {128, 128, 128}},
            {box->EmailLabel,
             {170, 147, 142, 20},
             TAboutForm::makerEmail(),
             13,
             false,
             {0, 128, 255}},
            {box->ProgramLabel, {170, 80, 142, 25}, "Quillo", 21, true, {0, 255, 0}},
            {box->HomePageLabel,
             {170, 130, 142, 20},
             TAboutForm::makerHomePage(),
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
        QVERIFY(!TAboutForm::makerEmail().isEmpty());
        QVERIFY(!TAboutForm::makerHomePage().isEmpty());

        // What lies on top where: the bevel covers the picture and the first labels.
        const auto topAt = [box](const QWidget* w) { return box->childAt(w->geometry().center()); };
        QCOMPARE(topAt(box->WelcomeLabel), box->AboutBevel);
        QCOMPARE(topAt(box->EmailLabel), box->AboutBevel);
        QCOMPARE(topAt(box->Image1), box->AboutBevel);
        QCOMPARE(topAt(box->ProgramLabel), box->ProgramLabel);
        QCOMPARE(topAt(box->HomePageLabel), box->HomePageLabel);

        // Letters drawn with the gradient: the program's name shows its lime near the top.
        const QImage shot = box->grab().toImage();
        bool greenish = false;
        for (int y = 80; y < 92 && !greenish; ++y)
            for (int x = 250; x < 312 && !greenish; ++x) {
                const QColor c = shot.pixelColor(x, y);
                greenish = c.green() > 200 && c.red() < 120 && c.blue() < 120;
            }
        QVERIFY(greenish);
    });
}

void TestTrayAbout::eachShowingIsAFreshCentredBox() {
    form->move(form->pos() + QPoint(-60, 40));
    QPointer<TAboutForm> first;
    for (int showing = 0; showing < 2; ++showing) {
        withAboutBox([&](TAboutForm* box) {
            QVERIFY(box != first);
            const QPoint offset = box->frameGeometry().center() - form->frameGeometry().center();
            QVERIFY2(offset.manhattanLength() <= 2,
                     qPrintable(QStringLiteral("off by %1, %2").arg(offset.x()).arg(offset.y())));
            first = box;
            box->move(box->pos() + QPoint(100, 70)); // where a drag might leave it
        });
        QVERIFY(!first); // destroyed as it closed
    }
}

void TestTrayAbout::dragMovesTheBox_data() {
    QTest::addColumn<QString>("handle");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("bevel, left") << "AboutBevel" << Qt::LeftButton;
    QTest::newRow("bevel, right") << "AboutBevel" << Qt::RightButton;
    QTest::newRow("program label, left") << "ProgramLabel" << Qt::LeftButton;
    QTest::newRow("program label, right") << "ProgramLabel" << Qt::RightButton;
}

void TestTrayAbout::dragMovesTheBox() {
    QFETCH(QString, handle);
    QFETCH(Qt::MouseButton, button);
    withAboutBox([&](TAboutForm* box) {
        QWidget* target = handle == "AboutBevel" ? box->AboutBevel : box->ProgramLabel;
        const QPoint start = box->pos();
        const QPoint pressAt = target->mapToGlobal(QPoint(20, 10));
        QTest::mousePress(target, button, {}, target->mapFromGlobal(pressAt));
        QCOMPARE(box->Tag, 1);
        QCOMPARE(form->AboutDragCursorPos, pressAt);
        // Two moves; the box follows the cursor's whole travel.
        const QPoint firstAt = pressAt + QPoint(35, -20);
        QTest::mouseMove(target, target->mapFromGlobal(firstAt));
        QCOMPARE(box->pos(), start + QPoint(35, -20));
        const QPoint secondAt = firstAt + QPoint(-50, 64);
        QTest::mouseMove(target, target->mapFromGlobal(secondAt));
        QCOMPARE(box->pos(), start + (secondAt - pressAt));
        QCOMPARE(form->AboutDragCursorPos, secondAt);
        QTest::mouseRelease(target, button, {}, target->mapFromGlobal(secondAt));
        QCOMPARE(box->Tag, 0);
        // Moves after the release leave the box where it is.
        const QPoint resting = box->pos();
        QTest::mouseMove(target, target->mapFromGlobal(secondAt + QPoint(30, 30)));
        QCOMPARE(box->pos(), resting);
        QVERIFY(box->isVisible());
    });
}

void TestTrayAbout::pressOnHomePageOrButtonStartsNoDrag() {
    withAboutBox([&](TAboutForm* box) {
        for (QWidget* target :
             {static_cast<QWidget*>(box->HomePageLabel), static_cast<QWidget*>(box->CloseButton)}) {
            const QPoint start = box->pos();
            QTest::mousePress(target, Qt::RightButton, {}, QPoint(5, 5));
            QCOMPARE(box->Tag, 0);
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
    KeyReleaseSpy mainWindowKeys(form.get());
    withAboutBox([&](TAboutForm* box) {
        QVERIFY(QTest::qWaitForWindowActive(box));
        QPointer<TAboutForm> guard = box;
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
        QVERIFY(!guard || !guard->isVisible());
        QTRY_VERIFY(!guard);
    });
    QCOMPARE(mainWindowKeys.count, 0);
}

void TestTrayAbout::otherKeysLeaveTheBoxOpen() {
    withAboutBox([&](TAboutForm* box) {
        QVERIFY(QTest::qWaitForWindowActive(box));
        for (Qt::Key key : {Qt::Key_A, Qt::Key_X, Qt::Key_F4}) {
            QTest::keyClick(box->windowHandle(), key, Qt::ControlModifier);
            QVERIFY(box->isVisible());
        }
    });
}

void TestTrayAbout::closeButtonClosesAndFocusReturns() {
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->PenWidthComboBox->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->PenWidthComboBox));
    withAboutBox([&](TAboutForm* box) {
        QPointer<TAboutForm> guard = box;
        QTest::mouseClick(box->CloseButton, Qt::LeftButton);
        QTRY_VERIFY(!guard);
    });
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->PenWidthComboBox));
}

void TestTrayAbout::homePageHoverLook() {
    withAboutBox([&](TAboutForm* box) {
        GradientLabel* label = box->HomePageLabel;
        const auto hovered = [label] {
            return label->startColor() == QColor(128, 128, 128) && label->font().underline();
        };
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
    const QUrl expected = QUrl::fromUserInput(TAboutForm::makerHomePage());
    QDesktopServices::setUrlHandler(expected.scheme(), &browser, "open");
    withAboutBox([&](TAboutForm* box) {
        QTest::mouseClick(box->HomePageLabel, Qt::RightButton, {}, QPoint(100, 10));
        QVERIFY(browser.urls.isEmpty());
        QTest::mouseClick(box->HomePageLabel, Qt::LeftButton, {}, QPoint(100, 10));
        QCOMPARE(browser.urls, QList<QUrl>{expected});
        QVERIFY(box->isVisible()); // the box stays open
    });
    QDesktopServices::unsetUrlHandler(expected.scheme());
}

int main(int argc, char** argv) {
    QuilloApplication app(argc, argv);
    TestTrayAbout test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trayabout.moc"
