#pragma once

#include <functional>
#include <optional>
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
