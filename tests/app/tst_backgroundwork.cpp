// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BackgroundWork.h"
#include "base/QuilloError.h"
#include "base/ReleaseInBackground.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>

#include <atomic>
#include <memory>
#include <new>

namespace {

// Counts the paints it gets and keeps the type of every other event that reaches it.
class WatchedWidget : public QWidget {
public:
    // Atomic because paintedWhileWaiting reads it on the worker while the widget's own thread
    // counts up.
    std::atomic<int> paints = 0;
    QList<QEvent::Type> received;

protected:
    // Notes the event before QWidget handles it, so it counts as received even if the base class
    // ignores it.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        else
            received.append(event->type());
        return QWidget::event(event);
    }
};

// From the worker: asks the widget to paint and waits (bounded) until it has.
bool paintedWhileWaiting(WatchedWidget& widget) {
    // Read before the update is requested, so a paint that follows at once is not missed.
    const int before = widget.paints;
    // The caller is on another thread, so Qt queues the lambda to the widget's thread, where
    // update() has to run.
    QMetaObject::invokeMethod(&widget, [&widget] { widget.update(); });
    // If no paint comes within ten seconds, the answer is false and the test fails instead of
    // hanging.
    QDeadlineTimer deadline(10000);
    while (widget.paints == before && !deadline.hasExpired())
        QThread::msleep(5);
    return widget.paints > before;
}

} // namespace

// Runs work through the two waiting calls and checks what the window gets in the meantime.
// WatchedWidget records events on the GUI thread, and the work reads those records or posts events
// of its own. Each test gets a fresh widget, so counts start anew.
class TestBackgroundWork : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void windowPaintsWhileWorkRuns();
    void inputDuringTheWaitComesAfterIt_data();
    void inputDuringTheWaitComesAfterIt();
    void cancelledWorkGoesOnAlone();
    void resultsAndErrorsComeBack();
    void shortWorkRunsNothingElse();
    void releasedThingsDieOnAnotherThread();

private:
    std::unique_ptr<WatchedWidget> widget;
};

void TestBackgroundWork::init() {
    widget = std::make_unique<WatchedWidget>();
    widget->resize(100, 80);
    widget->show();
    // update() does nothing on a hidden widget, so the paint checks need the window on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
}

void TestBackgroundWork::cleanup() {
    widget.reset();
}

void TestBackgroundWork::windowPaintsWhileWorkRuns() {
    bool painted = false;
    // The outcome leaves through a variable because a failing QVERIFY inside the lambda would
    // return only from the lambda.
    runKeepingWindowPainted([&] { painted = paintedWhileWaiting(*widget); });
    QVERIFY(painted);
}

void TestBackgroundWork::inputDuringTheWaitComesAfterIt_data() {
    QTest::addColumn<QEvent::Type>("type");
    QTest::newRow("mouse press") << QEvent::MouseButtonPress;
    QTest::newRow("key press") << QEvent::KeyPress;
    QTest::newRow("wheel") << QEvent::Wheel;
    QTest::newRow("close") << QEvent::Close;
}

// Input that arrives while the work runs reaches the window only after the work, once.
void TestBackgroundWork::inputDuringTheWaitComesAfterIt() {
    QFETCH(QEvent::Type, type);
    const QPointF at(10, 10);
    // Allocated with new because postEvent takes ownership and the event queue deletes the event
    // after delivery.
    QEvent* during = nullptr;
    switch (type) {
    case QEvent::MouseButtonPress:
        during = new QMouseEvent(type, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        break;
    case QEvent::KeyPress:
        during = new QKeyEvent(type, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        break;
    case QEvent::Wheel:
        during = new QWheelEvent(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                 Qt::NoScrollPhase, false);
        break;
    default:
        during = new QCloseEvent;
    }
    bool painted = false;
    QList<QEvent::Type> receivedDuring;
    runKeepingWindowPainted([&] {
        QCoreApplication::postEvent(widget.get(), during);
        // Posted after the input, the paint comes after it was dispatched.
        painted = paintedWhileWaiting(*widget);
        // Copied while the caller is still waiting, so the check below sees what had arrived by
        // then, not what came later.
        receivedDuring = widget->received;
    });
    QVERIFY(painted);
    QVERIFY(!receivedDuring.contains(type));
    QTRY_COMPARE(widget->received.count(type), 1);
}

// A cancel ends the wait at once; the work goes on alone to its end, with what it owns.
void TestBackgroundWork::cancelledWorkGoesOnAlone() {
    // Shared ownership, captured by value: the work outlives the cancelled call, so references to
    // locals could dangle.
    auto gate = std::make_shared<QSemaphore>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    QWidget* target = widget.get();
    const bool finished = runCancellableKeepingWindowPainted(
        [gate, ended, target] {
            // The order matters: the A key gets DeliverAfter from the filter, then Escape gets
            // Cancel. One key press is therefore expected in the widget afterwards.
            QCoreApplication::postEvent(target,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
            QCoreApplication::postEvent(
                target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            // Holds the work open until the test releases it, so the call can return only through
            // the cancel.
            gate->acquire();
            *ended = true;
        },
        [](QObject*, QEvent* event) {
            // The type is tested first because the cast to QKeyEvent is valid only for key events.
            const bool esc = event->type() == QEvent::KeyPress &&
                             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
            return esc ? InputDuringWork::Cancel : InputDuringWork::DeliverAfter;
        });
    QVERIFY(!finished);
    QVERIFY(!ended->load());
    // What came before the cancel is delivered; the cancelling key is not.
    QTRY_COMPARE(widget->received.count(QEvent::KeyPress), 1);
    gate->release();
    QTRY_VERIFY(ended->load());
}

void TestBackgroundWork::resultsAndErrorsComeBack() {
    const auto slowly = [] { QThread::msleep(200); };
    // A unique_ptr cannot be copied, so this also shows that a result is moved out to the caller.
    const std::unique_ptr<int> value = runKeepingWindowPainted([&] {
        slowly();
        return std::make_unique<int>(42);
    });
    QCOMPARE(*value, 42);

    QString message;
    try {
        // The exception is thrown in the work and must reach the caller with its type. If it did
        // not, message would stay empty and the comparison would fail.
        runKeepingWindowPainted([&] {
            slowly();
            throw QuilloError(QStringLiteral("Cannot open file \"x.bmp\". Broken"));
        });
    } catch (const QuilloError& error) {
        message = error.message();
    }
    QCOMPARE(message, QStringLiteral("Cannot open file \"x.bmp\". Broken"));

    QVERIFY_THROWS_EXCEPTION(std::bad_alloc,
                             runKeepingWindowPainted([] { throw std::bad_alloc(); }));
}

// Work that ends at once lets nothing else run in between, as on one thread.
void TestBackgroundWork::shortWorkRunsNothingElse() {
    std::atomic<bool> deferredRan = false;
    // A zero timer fires as soon as this thread's event loop runs, so it reveals event processing
    // inside the call.
    QTimer::singleShot(0, widget.get(), [&] { deferredRan = true; });
    // Starts as true, so work that never ran would fail the check too.
    bool ranBeforeWork = true;
    runKeepingWindowPainted([&] { ranBeforeWork = deferredRan; });
    QVERIFY(!ranBeforeWork);
    QVERIFY(!deferredRan);
    // Proves that the timer was really pending, without which the two checks above would mean
    // nothing.
    QTRY_VERIFY(deferredRan);
}

// Everything given is destroyed, on a pool thread, also what only moves.
void TestBackgroundWork::releasedThingsDieOnAnotherThread() {
    std::atomic<QThread*> firstDiedOn = nullptr, secondDiedOn = nullptr;
    // Builds a deleter that records the thread it runs on in the given atomic, which stays null
    // until then.
    const auto noting = [](std::atomic<QThread*>& where) {
        return [&where](int* p) {
            where = QThread::currentThread();
            delete p;
        };
    };
    std::shared_ptr<int> first(new int(1), noting(firstDiedOn));
    std::unique_ptr<int, std::function<void(int*)>> second(new int(2), noting(secondDiedOn));
    // Both are moved, so the test keeps no owner. A copy of first left here would hold its int
    // alive and the wait below would time out.
    releaseInBackground(std::move(first), std::move(second));
    QTRY_VERIFY(firstDiedOn && secondDiedOn);
    QVERIFY(firstDiedOn != QThread::currentThread());
    QVERIFY(secondDiedOn != QThread::currentThread());
}

QTEST_MAIN(TestBackgroundWork)
#include "tst_backgroundwork.moc"
