#include "app/WindowServices.h"

#include "magnifier/DesktopScreenSource.h"

#include <QFileDialog>
#include <QSystemTrayIcon>

WindowServices::~WindowServices() = default;

QString WindowServices::runFileDialog(QFileDialog& dialog) {
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

bool WindowServices::isSystemTrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

std::unique_ptr<ScreenSource> WindowServices::createScreenSource() {
    return std::make_unique<DesktopScreenSource>();
}
