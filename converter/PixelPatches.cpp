// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PixelPatches.h"

#include "base/QuilloError.h"
#include "metafile/MetafileImage.h"

#include <QPainter>
#include <QThreadPool>
#include <algorithm>
#include <limits>
#include <vector>

namespace {

// Threads that play pictures are kept: Qt caches font engines for each thread, and a new
// thread for each patch and picture would load every font again, each load waiting for the
// others. Bands wait for nothing, so a pool of their own never runs short; renderers wait for
// their bands and for the output to take their patches.
QThreadPool& bandThreads() {
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(QThread::idealThreadCount(), 2));
        return p;
    }();
    return *pool;
}
QThreadPool& rendererThreads() {
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(64);
        return p;
    }();
    return *pool;
}

qint64 pixelsOf(const QRect& rect) {
    return qint64(rect.width()) * rect.height();
}

struct Part {
    explicit Part(QRegion of)
        : areas(std::move(of)), bounds(areas.boundingRect()), spare(pixelsOf(bounds)) {
        for (const QRect& rect : areas)
            spare -= pixelsOf(rect);
    }
    QRegion areas;
    QRect bounds;
    qint64 spare; // pixels of bounds outside areas
};

// Splits parts across the middle of their longer sides until none is over maxPixels, then,
// while there are fewer than maxParts, the part with the most spare pixels of those that
// wantsSplit. Bounds are tight round their areas, so both halves of a part hold some of it.
template <typename WantsSplit>
std::vector<Part> split(const QRegion& areas, qint64 maxPixels, int maxParts,
                        WantsSplit wantsSplit) {
    std::vector<Part> parts;
    if (!areas.isEmpty())
        parts.emplace_back(areas);
    for (;;) {
        auto next = std::find_if(parts.begin(), parts.end(),
                                 [&](const Part& p) { return pixelsOf(p.bounds) > maxPixels; });
        if (next == parts.end() && int(parts.size()) < maxParts) {
            next = parts.end();
            for (auto p = parts.begin(); p != parts.end(); ++p)
                if (wantsSplit(*p) && (next == parts.end() || p->spare > next->spare))
                    next = p;
        }
        if (next == parts.end())
            return parts;
        QRect first = next->bounds, second = next->bounds;
        if (first.width() >= first.height()) {
            first.setWidth(first.width() / 2);
            second.setLeft(first.right() + 1);
        } else {
            first.setHeight(first.height() / 2);
            second.setTop(first.bottom() + 1);
        }
        Part a(next->areas & first), b(next->areas & second);
        *next = std::move(a);
        parts.push_back(std::move(b));
    }
}

} // namespace

namespace PixelPatches {

QList<Patch> patches(const QRegion& areas) {
    QList<Patch> out;
    for (Part& part : split(areas, MaxPatchPixels, MaxPatches,
                            [](const Part& p) { return p.spare > SparePixelsPerPlay; }))
        out.append({QRect(QPoint(part.bounds.left() / PatternAlignment * PatternAlignment,
                                 part.bounds.top() / PatternAlignment * PatternAlignment),
                          part.bounds.bottomRight()),
                    std::move(part.areas)});
    return out;
}

QList<QRect> pieces(const QRegion& areas) {
    QList<QRect> out;
    for (const Part& part :
         split(areas, std::numeric_limits<qint64>::max(), MaxPieces, [](const Part& p) {
             return p.spare > pixelsOf(p.bounds) / 2 && pixelsOf(p.bounds) > SmallPiecePixels;
         }))
        out.append(part.bounds);
    return out;
}

Renderer::Renderer(const MetafileDocument& document, const QPaintDevice& output, QSize size,
                   bool clipsItself, MemoryBudget* memory, Encoder encoder)
    : m_document(document), m_recorder(output, clipsItself), m_size(size),
      m_encoder(std::move(encoder)), m_memory(memory) {
    rendererThreads().start([this] { run(); });
}

Renderer::~Renderer() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ended; });
}

std::optional<Renderer::Drawn> Renderer::next() {
    std::unique_lock lock(m_mutex);
    m_heldPixels -= m_givenPixels;
    m_givenPixels = 0;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_ready.empty() || m_finished; });
    if (m_ready.empty()) {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::nullopt;
    }
    Drawn drawn = std::move(m_ready.front());
    m_ready.pop_front();
    m_givenPixels = pixelsOf(drawn.patch.bounds);
    return drawn;
}

void Renderer::run() {
    try {
        const QRect target(QPoint(0, 0), m_size);
        {
            QPainter painter(&m_recorder);
            m_document.play(painter, target);
        }
        QList<Patch> all = patches(m_recorder.pixelAreas() & target);
        if (m_memory && !all.isEmpty()) {
            // The patches held at once stay within MaxPatchPixels.
            qint64 pixels = 0;
            for (const Patch& patch : all)
                pixels += pixelsOf(patch.bounds);
            m_reserved = m_memory->reserve(BytesPerPatchPixel * std::min(pixels, MaxPatchPixels));
        }
        const int mostBands =
            int(std::max<qsizetype>(1, MaxBandPlays / std::max<qsizetype>(1, all.size())));
        for (Patch& patch : all) {
            const qint64 pixels = pixelsOf(patch.bounds);
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return m_stopping || m_heldPixels == 0 ||
                           m_heldPixels + pixels <= MaxPatchPixels;
                });
                if (m_stopping)
                    break;
                m_heldPixels += pixels;
            }
            QImage image = draw(patch.bounds, mostBands);
            QByteArray markup;
            if (m_encoder) {
                markup = m_encoder(patch, image);
                image = QImage();
            }
            {
                const std::lock_guard lock(m_mutex);
                m_ready.push_back({std::move(patch), std::move(image), std::move(markup)});
            }
            m_changed.notify_all();
        }
    } catch (...) {
        const std::lock_guard lock(m_mutex);
        m_error = std::current_exception();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
    // The destructor may end the renderer as soon as the lock is let go.
    const std::lock_guard lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

QImage Renderer::draw(const QRect& bounds, int mostBands) const {
    QImage image(bounds.size(), MetafileImage::pixelFormat({}));
    if (image.isNull())
        throw QuilloError(QStringLiteral("Not enough memory for %1 x %2 pixels")
                              .arg(bounds.width())
                              .arg(bounds.height()));
    // Each band is drawn into its rows of the one image, on a thread of its own.
    // Bands of whole multiples of 64 rows, as the patch's corner, keep brush patterns lined up.
    const int most = int(std::clamp<qint64>(pixelsOf(bounds) / MinBandPixels, 1,
                                            std::min(MaxBandThreads, mostBands)));
    const int rows = (bounds.height() + most * PatternAlignment - 1) / (most * PatternAlignment) *
                     PatternAlignment;
    const int bands = (bounds.height() + rows - 1) / rows;
    std::vector<std::exception_ptr> errors(bands);
    const auto drawBand = [&](int band) {
        try {
            const int top = band * rows, height = std::min(rows, bounds.height() - top);
            QImage view(image.scanLine(top), bounds.width(), height, image.bytesPerLine(),
                        image.format());
            MetafileImage::renderInto(
                m_document,
                {m_size, {}, QRect(bounds.left(), bounds.top() + top, bounds.width(), height)},
                view);
        } catch (...) {
            errors[band] = std::current_exception();
        }
    };
    std::mutex mutex;
    std::condition_variable bandDone;
    int running = bands - 1;
    for (int band = 1; band < bands; ++band)
        bandThreads().start([&, band] {
            drawBand(band);
            const std::lock_guard lock(mutex);
            --running;
            bandDone.notify_all();
        });
    drawBand(0);
    std::unique_lock lock(mutex);
    bandDone.wait(lock, [&] { return running == 0; });
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
    return image;
}

} // namespace PixelPatches
