// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures handed to the main window from outside: a file named on the command line, and files
// or image data dropped on the window.
#include "app/MainWindow.h"

#include "document/CanvasDocument.h"

#include "app/Application.h"

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace {

// The first local file a drag carries, or an empty string.
QString draggedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

bool isWantedDrag(const QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    // Only a copy: a move would let the source delete its file once it is dropped.
    return (event->possibleActions() & Qt::CopyAction) &&
           (!draggedFile(data).isEmpty() || (data && data->hasImage()));
}

} // namespace

void MainWindow::openStartupFile(const QString& path) {
    // A fresh start's options: at canvas size, canvas-based.
    Application::runGuarded(
        [&] { runOpen(&PictureFiles::open, path, m_openOptions->request(true)); });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (isWantedDrag(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (isWantedDrag(event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!isWantedDrag(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The open or paste runs once the drag has ended, so the source is answered at once and an
    // error box never stands in the middle of the drag.
    const QString file = draggedFile(event->mimeData());
    if (!file.isEmpty()) {
        QTimer::singleShot(0, this, Application::guarded([this, file] {
                               runOpen(&PictureFiles::open, file, m_openOptions->dropRequest());
                           }));
        return;
    }
    const QImage image = qvariant_cast<QImage>(event->mimeData()->imageData());
    QTimer::singleShot(0, this, [this, image] {
        QMimeData held;
        held.setImageData(image);
        pastePicture(&held);
    });
}
