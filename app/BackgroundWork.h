// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/InputDuringWork.h"

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QEvent;
class QObject;

// Runs work on a worker thread while this (the GUI) thread keeps painting the windows. Nothing
// re-enters the caller meanwhile: the user's input to the application's windows (mouse, keys,
// wheel, close requests) is held, under the busy cursor, and delivered in its order once the
// work has ended, as it would be to a program that did the work on this thread; drags are
// refused. Work that ends within a moment runs without the wait, so short work looks exactly as
// it did on one thread. What the work throws is thrown here.
void runKeepingWindowPainted(const std::function<void()>& work);

// What becomes of an input event that arrives during the wait.
using InputRule = std::function<InputDuringWork(QObject* receiver, QEvent* event)>;

// The same, cancellable: the wait ends early, and false comes back, when the rule cancels for an
// input event or when the application quits. The work then goes on alone until it ends and
// nothing waits for it, so it must own everything it uses.
bool runCancellableKeepingWindowPainted(std::function<void()> work, const InputRule& rule);

// The same for work that returns a value (which may be move-only).
template <typename Work, typename Result = std::invoke_result_t<Work&>>
requires(!std::is_void_v<Result>) Result runKeepingWindowPainted(Work work) {
    std::optional<Result> result;
    runKeepingWindowPainted(std::function<void()>([&] { result.emplace(work()); }));
    return std::move(*result);
}
