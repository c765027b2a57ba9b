// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PicturePreview.h"

#include "base/PictureLimits.h"
#include "base/RegularFile.h"
#include "files/codecs/JpegCodec.h"
#include "files/codecs/PictureFileCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRunnable>
#include <QThreadPool>
#include <atomic>
#include <mutex>

// The workers hold the mailbox, not the preview: the preview may be gone (the dialog closed,
// the program ending) while a worker still reads.
struct PicturePreview::Mailbox {
    std::mutex mutex;
    PicturePreview* preview = nullptr; // null once the preview is gone
    std::atomic<quint64> latest{0};    // the generation of the latest request

    void post(quint64 generation, const QString& path, const QImage& image) {
        const std::lock_guard lock(mutex);
        // Posting to a living object is safe from any thread; the preview's destructor waits
        // on the mutex, so it cannot go in between.
        if (preview)
            QMetaObject::invokeMethod(
                preview,
                [p = preview, generation, path, image] { p->show(generation, path, image); },
                Qt::QueuedConnection);
    }
};

namespace {

// Workers of their own, never waited for: the application waits for its global pool's threads
// at exit, and one stuck in a read that never ends would keep the program from quitting.
QThreadPool& previewWorkers() {
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

QImage scaledRaster(const QString& path, QSize bound) {
    QFile file(path);
    openRegularFile(file);
    if (file.size() > PictureLimits::MaxRasterFileBytes)
        return {};
    return JpegCodec::decode(file.readAll(), bound);
}

bool isJpeg(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"jpg" || suffix == u"jpeg";
}

} // namespace

PicturePreview::PicturePreview(QLabel& label, QSize bound)
    : QObject(&label), m_label(label), m_bound(bound), m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->preview = this;
}

PicturePreview::~PicturePreview() {
    const std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->preview = nullptr;
}

void PicturePreview::request(const QString& path) {
    const quint64 generation = ++m_generation;
    m_mailbox->latest = generation;
    m_shownPath.clear();
    m_label.setPixmap(QPixmap());
    if (path.isEmpty())
        return;
    previewWorkers().start(
        [mailbox = m_mailbox, renderer = m_renderer, generation, path, bound = m_bound] {
            // A request the user has already moved on from is not started at all.
            if (mailbox->latest != generation)
                return;
            mailbox->post(generation, path, renderer(path, bound));
        });
}

void PicturePreview::show(quint64 generation, const QString& path, const QImage& image) {
    if (generation != m_generation)
        return; // the selection has moved on
    m_label.setPixmap(QPixmap::fromImage(image));
    m_shownPath = path;
    Q_EMIT shown(path);
}

bool PicturePreview::waitForWorkers(int msecs) {
    return previewWorkers().waitForDone(msecs);
}

QImage PicturePreview::render(const QString& path, QSize bound) {
    try {
        // Directories, FIFOs and devices have no preview; opening a FIFO alone would wait.
        if (!QFileInfo(path).isFile())
            return {};
        std::unique_ptr<Graphic> graphic;
        QImage jpeg;
        QSize natural;
        if (isJpeg(path)) {
            jpeg = scaledRaster(path, bound);
            natural = jpeg.size();
        } else {
            graphic = PictureFileCodec::decode(path, PictureFileCodec::Drawing::Scaled);
            natural = graphic ? graphic->size() : QSize();
        }
        if (natural.isEmpty())
            return {};
        const QSize fitted = natural.scaled(bound, Qt::KeepAspectRatio).boundedTo(natural);
        QImage image(fitted, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (graphic)
            graphic->draw(painter, image.rect()); // a metafile plays at this size
        else
            painter.drawImage(image.rect(), jpeg);
        return image;
    } catch (...) {
        return {}; // not a picture we can read: no preview
    }
}
