#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>

// Reads the error box that the next modal loop shows, then closes it.
struct ErrorBoxReader {
    QString caption, text;
    bool critical = false;
    void arm() {
        QTimer::singleShot(0, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                caption = box->windowTitle();
                text = box->text();
                critical = box->icon() == QMessageBox::Critical;
                box->accept();
            }
        });
    }
};
