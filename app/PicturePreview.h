// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QLabel;

// The open dialog's preview of the selected file, made on a worker thread at preview size and
// shown in a label. Only the latest request shows: a result for a selection the user has moved
// on from is dropped. A read that never ends ties up its worker, never the window or the
// program's exit.
class PicturePreview : public QObject {
    Q_OBJECT
public:
    // Makes the preview image of a file within a bound, or a null image for none. Runs on a
    // worker thread.
    using Renderer = std::function<QImage(const QString& path, QSize bound)>;

    PicturePreview(QLabel& label, QSize bound);
    ~PicturePreview() override;

    // Starts the preview of a file; an empty path clears the label.
    void request(const QString& path);
    // What the label shows for the latest request: its path once its result is in, empty until.
    QString shownPath() const { return m_shownPath; }

    // The picture fitted into bound on white: JPEGs decoded at libjpeg's nearest larger scale,
    // metafiles played at the fitted size, only regular files read. Null for anything else.
    static QImage render(const QString& path, QSize bound);
    void setRenderer(Renderer renderer) { m_renderer = std::move(renderer); }
    // Waits until no worker runs or the deadline passes; true when none runs. Never called by
    // the program itself: a worker may be stuck in a read for good.
    static bool waitForWorkers(int msecs);

Q_SIGNALS:
    // The label shows the result for path (a null pixmap when there is no preview).
    void shown(const QString& path);

private:
    struct Mailbox;

    void show(quint64 generation, const QString& path, const QImage& image);

    QLabel& m_label;
    QSize m_bound;
    Renderer m_renderer = &PicturePreview::render;
    quint64 m_generation = 0;
    QString m_shownPath;
    // Shared with the workers: the way back to this object while it lives.
    std::shared_ptr<Mailbox> m_mailbox;
};
