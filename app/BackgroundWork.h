#pragma once

#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

// Runs work on a worker thread while this (the GUI) thread keeps painting the windows. Input to
// the application's windows (mouse, keys, wheel, drops, closing) is dropped until the work ends,
// so nothing re-enters the caller. Work that ends within a moment runs without the wait, so short
// work looks exactly as it did on one thread. What the work throws is thrown here.
void runKeepingWindowPainted(const std::function<void()>& work);

// The same for work that returns a value (which may be move-only).
template <typename Work, typename Result = std::invoke_result_t<Work&>>
requires(!std::is_void_v<Result>) Result runKeepingWindowPainted(Work work) {
    std::optional<Result> result;
    runKeepingWindowPainted(std::function<void()>([&] { result.emplace(work()); }));
    return std::move(*result);
}

// Destroys what it is given on a pool thread: giving a picture-sized pixel buffer back to the
// system takes long enough to be seen as a window that stops painting.
template <typename... Garbage> void releaseInBackground(Garbage&&... garbage) {
    auto held =
        std::make_shared<std::tuple<std::decay_t<Garbage>...>>(std::forward<Garbage>(garbage)...);
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}
