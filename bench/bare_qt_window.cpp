// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for start-up: a bare Qt window of the main window's size, shown the same way.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(564, 309);
    window.show();
    return app.exec();
}
