// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

#include <QThreadPool>

#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

// Destroys what it is given on a pool thread: giving a picture-sized pixel buffer back to the
// system takes long enough to be seen as a window that stops painting.
template <typename... Garbage> void releaseInBackground(Garbage&&... garbage) {
    auto held =
        std::make_shared<std::tuple<std::decay_t<Garbage>...>>(std::forward<Garbage>(garbage)...);
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held.reset(); });
}
