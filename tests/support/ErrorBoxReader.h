#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

// Reads the error box that comes up next while the reader lives, then closes it. It looks for
// the box in every event loop from arm() on until one comes: an open or a save may run loops of
// its own (keeping the window painted) before its box is up.
class ErrorBoxReader {
public:
    QString caption, text;
    bool critical = false;

    void arm() {
        m_watch.setInterval(5);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            m_watch.stop();
            caption = box->windowTitle();
            text = box->text();
            critical = box->icon() == QMessageBox::Critical;
            box->accept();
        });
        m_watch.start();
    }

private:
    QTimer m_watch;
};
