#include "app/BackgroundWork.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include <exception>
#include <memory>

namespace {

// Shorter work ends before anyone could see a window that is not painted.
constexpr int WaitBeforePainting = 50; // ms

// Drops user input and close requests for every object while it is installed.
class InputBlocker : public QObject {
public:
    InputBlocker() { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!isUserAction(*event))
            return false;
        event->ignore();
        return true;
    }

private:
    // Mouse, keys, wheel, tablet, touch and context menus are all input events.
    static bool isUserAction(const QEvent& event) {
        switch (event.type()) {
        case QEvent::Shortcut:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            return true;
        default:
            return event.isInputEvent();
        }
    }
};

} // namespace

void runKeepingWindowPainted(const std::function<void()>& work) {
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->wait(QDeadlineTimer(WaitBeforePainting))) {
        const InputBlocker blocker;
        // The worker may have ended between the wait and here; its finished signal is queued.
        if (!worker->isFinished())
            loop.exec();
        worker->wait();
    }
    if (failure)
        std::rethrow_exception(failure);
}
