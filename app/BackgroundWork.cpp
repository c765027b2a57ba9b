// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BackgroundWork.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <exception>
#include <memory>
#include <vector>

namespace {

// Shorter work ends before anyone could see a window that is not painted.
constexpr int WaitBeforePainting = 50; // ms
// Input held beyond this is dropped: a stuck key or a cat on the keyboard.
constexpr size_t MaxHeldEvents = 10000;

// Holds the user's input to every object while it is installed and delivers it, in its order,
// once it is gone; the rule may drop an event or have it cancel the wait. The busy cursor shows
// meanwhile.
class InputHolder : public QObject {
public:
    InputHolder(QEventLoop& loop, const InputRule& rule) : m_loop(loop), m_rule(rule) {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~InputHolder() override {
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(this);
        for (Held& held : m_held)
            if (held.receiver)
                QCoreApplication::postEvent(held.receiver, held.event.release());
    }
    InputHolder(const InputHolder&) = delete;
    InputHolder& operator=(const InputHolder&) = delete;

    bool cancelled() const { return m_cancelled; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
            event->ignore();
            return true;
        case QEvent::Close:
            break;
        default:
            if (!event->isInputEvent())
                return false;
        }
        const InputDuringWork what =
            m_rule ? m_rule(receiver, event) : InputDuringWork::DeliverAfter;
        if (what == InputDuringWork::Cancel || what == InputDuringWork::CancelThenDeliver) {
            m_cancelled = true;
            m_loop.quit();
        }
        if ((what == InputDuringWork::DeliverAfter || what == InputDuringWork::CancelThenDeliver) &&
            m_held.size() < MaxHeldEvents)
            m_held.push_back({receiver, std::unique_ptr<QEvent>(event->clone())});
        event->ignore();
        return true;
    }

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    QEventLoop& m_loop;
    const InputRule& m_rule;
    std::vector<Held> m_held;
    bool m_cancelled = false;
};

// What the worker and the caller share; the worker keeps it alive when nobody waits any more.
struct WorkState {
    std::function<void()> work;
    std::exception_ptr failure;
};

bool runWaiting(std::function<void()> work, const InputRule& rule) {
    auto state = std::make_shared<WorkState>();
    state->work = std::move(work);
    std::unique_ptr<QThread> worker(QThread::create([state] {
        try {
            state->work();
        } catch (...) {
            state->failure = std::current_exception();
        }
        // What the work holds dies here, on the worker, whether anyone still waits or not.
        state->work = nullptr;
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->wait(QDeadlineTimer(WaitBeforePainting))) {
        const InputHolder holder(loop, rule);
        // The worker may have ended between the wait and here; its finished signal is queued.
        if (!worker->isFinished())
            loop.exec();
        const bool waitEnded = holder.cancelled() || !worker->isFinished();
        if (waitEnded && rule) {
            // Nobody waits for the work any more: the thread object goes when the work ends.
            QThread* alone = worker.release();
            QObject::connect(alone, &QThread::finished, alone, &QObject::deleteLater);
            if (alone->isFinished())
                alone->deleteLater();
            return false;
        }
        worker->wait();
    }
    if (state->failure)
        std::rethrow_exception(state->failure);
    return true;
}

} // namespace

void runKeepingWindowPainted(const std::function<void()>& work) {
    runWaiting(work, {});
}

bool runCancellableKeepingWindowPainted(std::function<void()> work, const InputRule& rule) {
    return runWaiting(std::move(work), rule);
}
