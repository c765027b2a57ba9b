// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <mutex>

// Memory that conversions running at once on several threads take before they draw into large
// images and give back after, so that together they stay within what one large picture takes.
// Reservations are granted in the order they are asked for: a large one waits for the memory
// to be free, and the small ones asked after it wait behind it.
class MemoryBudget {
public:
    explicit MemoryBudget(qint64 bytes) : m_available(bytes), m_total(bytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Memory taken from a budget until it is destroyed; an empty one (the default, or one of
    // no budget) takes nothing.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        ~Reservation();

    private:
        friend class MemoryBudget;
        Reservation(MemoryBudget* budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) {}
        MemoryBudget* m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    // Waits until bytes are free (all of the budget, for more than it holds) and takes them.
    Reservation reserve(qint64 bytes);
    // What is free now.
    qint64 available() const;

private:
    void release(qint64 bytes);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_available;
    const qint64 m_total;
    quint64 m_nextTicket = 0, m_serving = 0;
};
