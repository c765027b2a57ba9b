// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/ConversionBatch.h"

#include "base/QuilloError.h"
#include "converter/MemoryBudget.h"

#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <numeric>
#include <thread>
#include <vector>

namespace ConversionBatch {

namespace {

// Turns each job into an outcome and, when more than one worker is of use, spreads the jobs over
// threads that share one Batch. A worker takes the next entry of an order sorted by file size,
// converts it without holding the lock, stores the outcome under the job's own index and wakes the
// caller. The caller walks the indexes from 0 and blocks until each slot is filled, whatever order
// the files finish in. QuilloError and bad_alloc become error texts here, since an exception
// leaving a thread's function would end the program.
Outcome convert(const Job& job, const MetafileConverter::Options& options) {
    try {
        return {MetafileConverter::convertFile(job.input, job.output, options), {}};
    } catch (const QuilloError& e) {
        return {std::nullopt, e.message()};
    } catch (const std::bad_alloc&) {
        return {std::nullopt, QStringLiteral("out of memory")};
    }
}

// What a batch's workers and the caller share.
class Batch {
public:
    Batch(const QList<Job>& jobs, const MetafileConverter::Options& options)
        : m_jobs(jobs), m_options(options), m_memory(ImageMemory), m_outcomes(jobs.size()) {
        m_options.memory = &m_memory;
        // The largest files first, so that the batch does not end waiting for one of them
        // alone; their size says roughly what drawing them costs.
        std::vector<qint64> sizes;
        sizes.reserve(jobs.size());
        for (const Job& job : jobs)
            sizes.push_back(QFileInfo(job.input).size());
        m_order.resize(jobs.size());
        std::iota(m_order.begin(), m_order.end(), 0);
        // Sizes 10, 500 and 40 give the order 1, 2, 0; files of equal size keep the order they
        // were given in.
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&](qsizetype a, qsizetype b) { return sizes[a] > sizes[b]; });
    }

    // Converts the jobs no other worker has taken, in turn.
    void work() {
        for (;;) {
            qsizetype index;
            {
                const std::lock_guard lock(m_mutex);
                // The test and the increment share one lock, so no two workers get the same entry.
                if (m_nextJob == m_jobs.size())
                    return;
                index = m_order[m_nextJob++];
            }
            Outcome outcome = convert(m_jobs[index], m_options);
            {
                const std::lock_guard lock(m_mutex);
                m_outcomes[index] = std::move(outcome);
            }
            m_done.notify_all();
        }
    }

    // Waits for index's outcome.
    const Outcome& outcome(qsizetype index) {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_outcomes[index].has_value(); });
        // The reference outlives the lock: the vector is never resized and each slot is written
        // once.
        return *m_outcomes[index];
    }

private:
    const QList<Job>& m_jobs;
    MetafileConverter::Options m_options;
    MemoryBudget m_memory;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<qsizetype> m_order; // of the jobs, as they are started
    qsizetype m_nextJob = 0;
    std::vector<std::optional<Outcome>> m_outcomes;
};

} // namespace

void run(const QList<Job>& jobs, const MetafileConverter::Options& options, int filesAtOnce,
         const std::function<void(qsizetype index, const Outcome& outcome)>& done) {
    // Three jobs with filesAtOnce 8 give 3 workers; a filesAtOnce of 0 or less counts as 1, and so
    // does an empty list.
    const int workers = int(std::clamp<qsizetype>(jobs.size(), 1, std::max(filesAtOnce, 1)));
    if (workers == 1) {
        for (qsizetype i = 0; i < jobs.size(); ++i)
            done(i, convert(jobs[i], options));
        return;
    }
    Batch batch(jobs, options);
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (int i = 0; i < workers; ++i)
        threads.emplace_back([&batch] { batch.work(); });
    for (qsizetype i = 0; i < jobs.size(); ++i)
        done(i, batch.outcome(i));
    // A worker locks the batch once more after its last outcome, so all must end before batch is
    // destroyed.
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace ConversionBatch
