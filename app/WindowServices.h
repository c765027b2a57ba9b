#pragma once

#include <QString>

#include <memory>

class QFileDialog;
class ScreenSource;

// What the main window takes from the desktop, in one place, so that another implementation (a
// test's) can stand in for it.
class WindowServices {
public:
    virtual ~WindowServices();

    // Runs a file dialog: the chosen path, or an empty string when it was cancelled.
    virtual QString runFileDialog(QFileDialog& dialog);
    // Whether a notification area is there to take the tray icon.
    virtual bool isSystemTrayAvailable();
    // The screen the magnifier shows and the cursor moves on.
    virtual std::unique_ptr<ScreenSource> createScreenSource();
};
