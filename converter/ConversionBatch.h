// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/MetafileConverter.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Converts the files of a batch several at once, the largest first, each on a worker thread of
// its own with its own document, painter and output, and hands back each file's outcome in the
// order the files were given. The files share ImageMemory bytes (a MemoryBudget) for their large
// images, so that large pictures are drawn alone.
namespace ConversionBatch {

// More files at once gain little: each vector output draws its pixels on threads of its own.
inline constexpr int MaxFilesAtOnce = 4;
// What the files being written may need together; a file that needs more is written alone.
inline constexpr qint64 ImageMemory = qint64(128) << 20;

struct Job {
    QString input, output;
};

struct Outcome {
    std::optional<MetafileConverter::Converted> converted; // or
    QString error;                                         // why it failed
};

// Converts every job, at most filesAtOnce at once (1: one after another on the caller's
// thread), calling done on the caller's thread with each job's index and outcome in the jobs'
// order, as soon as it and those before it are done.
void run(const QList<Job>& jobs, const MetafileConverter::Options& options, int filesAtOnce,
         const std::function<void(qsizetype index, const Outcome& outcome)>& done);

} // namespace ConversionBatch
