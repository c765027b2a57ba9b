// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/MemoryBudget.h"

#include <algorithm>
#include <utility>

// Lends out shares of a fixed number of bytes as movable objects that return them when destroyed.
// reserve draws a ticket and waits until it is served and enough is free, then moves m_serving on
// so that the next in line can check its own amount. Both reserve and release wake every waiter,
// since only one of them holds the ticket being served.
MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0)) {}

MemoryBudget::Reservation& MemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        if (m_budget)
            m_budget->release(m_bytes);
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

MemoryBudget::Reservation::~Reservation() {
    if (m_budget)
        m_budget->release(m_bytes);
}

MemoryBudget::Reservation MemoryBudget::reserve(qint64 bytes) {
    // Unclamped, a request above the total would wait forever and hold up every later ticket.
    bytes = std::clamp<qint64>(bytes, 0, m_total);
    std::unique_lock lock(m_mutex);
    const quint64 ticket = m_nextTicket++;
    m_changed.wait(lock, [&] { return m_serving == ticket && m_available >= bytes; });
    m_available -= bytes;
    ++m_serving;
    lock.unlock();
    m_changed.notify_all();
    return Reservation(this, bytes);
}

qint64 MemoryBudget::available() const {
    const std::lock_guard lock(m_mutex);
    return m_available;
}

void MemoryBudget::release(qint64 bytes) {
    {
        const std::lock_guard lock(m_mutex);
        m_available += bytes;
    }
    m_changed.notify_all();
}
