// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/AboutDialog.h"
#include "app/MainWindow.h"
#include "document/CanvasDocument.h"
#include "files/FileListModel.h"
#include "magnifier/Magnifier.h"
#include "tests/support/TestServices.h"
#include "tests/support/UnexpectedBoxWatchdog.h"
#include "tools/StrokeController.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"
#include "widgets/ColorPanel.h"
#include "widgets/DataGrid.h"
#include "widgets/FlatImageButton.h"
#include "widgets/GradientLabel.h"
#include "widgets/ImageSlider.h"
#include "widgets/Led.h"
#include "widgets/MountGradient.h"
#include "widgets/SizeHandle.h"
#include <QLabel>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

// A part of a window found by its object name; a missing name stops the test run at once.
template <typename T> T* part(QWidget* window, const char* name) {
    // findChild searches the whole tree below the window, not just its direct children, and the
    // name has to match exactly. The type counts too: an object with the right name but another
    // class is treated as missing.
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("%s has no %s named \"%s\"", qPrintable(window->objectName()),
               T::staticMetaObject.className(), name);
    // qFatal ends the program, so this line is reached with a non-null pointer and callers need no
    // check.
    return found;
}

// Reaches the main window's parts by their object names, as a tool from outside would: a name
// that is missing stops the test run at once, naming the part.
class MainWindowDriver {
public:
    // The window is borrowed and has to outlive the driver. Nothing is looked up here, so a driver
    // can be made before the parts it will later be asked for exist.
    explicit MainWindowDriver(QWidget* window) : m_window(window) {}

    // Searches afresh on each call and keeps no result, so a part that was replaced in the
    // meantime is found in its new form. T has to be a QObject class, since both the search and
    // the message below rely on its meta-object.
    template <typename T> T* find(const char* name) const {
        T* part = m_window->findChild<T*>(QLatin1String(name));
        if (!part)
            qFatal("The main window has no %s named \"%s\"", T::staticMetaObject.className(), name);
        // Still owned by the window's object tree: callers must not delete it or use it after the
        // window is gone.
        return part;
    }
    QAction* action(const char* name) const { return find<QAction>(name); }
    // Runs a command as its key or button would.
    void trigger(const char* name) const { action(name)->trigger(); }
    // Runs one of the window's invokable slots (timer ticks, the canvas capture).
    void invoke(const char* method) const {
        // Looks the method up by name among the slots and invokables that take no arguments,
        // private ones included. Called from the window's own thread it runs directly, so its
        // effects are there when invoke() returns. False means that no such method was found.
        if (!QMetaObject::invokeMethod(m_window, method))
            qFatal("The main window cannot run \"%s\"", method);
    }
    // The About box while it is up, else null.
    AboutDialog* aboutDialog() const {
        // Goes round find(), because here absence is a normal answer and must not stop the run.
        // Callers have to check for null.
        return m_window->findChild<AboutDialog*>(QStringLiteral("aboutDialog"));
    }
    // A file dialog once it has been used, else null.
    QFileDialog* fileDialog(const char* name) const {
        // As with the About box, null is a valid result, so a mistyped name looks just like a
        // dialog that has not been used.
        return m_window->findChild<QFileDialog*>(QLatin1String(name));
    }
    // These three read properties instead of children. An unknown property gives an invalid
    // QVariant, which converts to 0 or false, so unlike find() a renamed property goes unnoticed
    // here.
    int windowLayout() const { return m_window->property("windowLayout").toInt(); }
    int spinnerFrame() const { return m_window->property("spinnerFrame").toInt(); }
    bool isHiddenToTray() const { return m_window->property("hiddenToTray").toBool(); }

    // The accessors from here on fix the type and name of each part in one place. When the window
    // renames a part or changes its class, the matching line here has to follow, or the first test
    // to use it stops.
    MountGradient* backgroundGradient() const { return find<MountGradient>("backgroundGradient"); }
    FlatImageButton* helpButton() const { return find<FlatImageButton>("helpButton"); }
    FlatImageButton* fileListButton() const { return find<FlatImageButton>("fileListButton"); }
    // Asked for as a plain QWidget, so a widget of any derived class with this name matches.
    QWidget* canvasPanel() const { return find<QWidget>("canvasPanel"); }
    PictureView* pictureView() const { return find<PictureView>("pictureView"); }
    CanvasOverlay* overlay() const { return find<CanvasOverlay>("overlay"); }
    QPushButton* saveBmpButton() const { return find<QPushButton>("saveBmpButton"); }
    QPushButton* saveJpgButton() const { return find<QPushButton>("saveJpgButton"); }
    QPushButton* exitButton() const { return find<QPushButton>("exitButton"); }
    QPushButton* newButton() const { return find<QPushButton>("newButton"); }
    QPushButton* openButton() const { return find<QPushButton>("openButton"); }
    QPushButton* layoutButton() const { return find<QPushButton>("layoutButton"); }
    QComboBox* penWidthBox() const { return find<QComboBox>("penWidthBox"); }
    QSlider* brightnessSlider() const { return find<QSlider>("brightnessSlider"); }
    QCheckBox* invertBox() const { return find<QCheckBox>("invertBox"); }
    QCheckBox* mirrorBox() const { return find<QCheckBox>("mirrorBox"); }
    QCheckBox* flipBox() const { return find<QCheckBox>("flipBox"); }
    ColorPanel* colorPanel() const { return find<ColorPanel>("colorPanel"); }
    QRadioButton* lineToolButton() const { return find<QRadioButton>("lineToolButton"); }
    QRadioButton* ellipseToolButton() const { return find<QRadioButton>("ellipseToolButton"); }
    QRadioButton* rectangleToolButton() const { return find<QRadioButton>("rectangleToolButton"); }
    QRadioButton* colorRectangleToolButton() const {
        return find<QRadioButton>("colorRectangleToolButton");
    }
    QRadioButton* fillToolButton() const { return find<QRadioButton>("fillToolButton"); }
    QComboBox* penStyleBox() const { return find<QComboBox>("penStyleBox"); }
    QWidget* ledPanel() const { return find<QWidget>("ledPanel"); }
    Led* openBasisLed() const { return find<Led>("openBasisLed"); }
    FlatImageButton* aboutButton() const { return find<FlatImageButton>("aboutButton"); }
    Magnifier* magnifier() const { return find<Magnifier>("magnifier"); }
    QComboBox* zoomBox() const { return find<QComboBox>("zoomBox"); }
    QPushButton* magnifierButton() const { return find<QPushButton>("magnifierButton"); }
    DataGrid* fileListView() const { return find<DataGrid>("fileListView"); }
    ImageSlider* widthSlider() const { return find<ImageSlider>("widthSlider"); }
    ImageSlider* heightSlider() const { return find<ImageSlider>("heightSlider"); }
    SizeHandle* sizeHandle() const { return find<SizeHandle>("sizeHandle"); }
    QComboBox* brushPatternBox() const { return find<QComboBox>("brushPatternBox"); }
    // Not limited to widgets: findChild reaches any QObject, provided it sits in the window's
    // object tree and carries this object name.
    CanvasDocument* document() const { return find<CanvasDocument>("document"); }
    StrokeController* strokes() const { return find<StrokeController>("strokes"); }
    QButtonGroup* toolButtons() const { return find<QButtonGroup>("toolButtons"); }
    FileListModel* fileList() const { return find<FileListModel>("fileList"); }
    QMenu* openMenu() const { return find<QMenu>("openMenu"); }
    // The same object that action("openAtCanvasSizeAction") returns, so trigger() with that name
    // runs it as well.
    QAction* openAtCanvasSizeAction() const { return find<QAction>("openAtCanvasSizeAction"); }
    QAction* openAtImageSizeAction() const { return find<QAction>("openAtImageSizeAction"); }
    QAction* autoOpenAtCanvasSizeAction() const {
        return find<QAction>("autoOpenAtCanvasSizeAction");
    }
    QAction* autoOpenAtImageSizeAction() const {
        return find<QAction>("autoOpenAtImageSizeAction");
    }
    QAction* chooseOpenSizeAction() const { return find<QAction>("chooseOpenSizeAction"); }
    QAction* canvasBasisAction() const { return find<QAction>("canvasBasisAction"); }
    QAction* imageBasisAction() const { return find<QAction>("imageBasisAction"); }
    QAction* keepProportionsAction() const { return find<QAction>("keepProportionsAction"); }
    QSystemTrayIcon* trayIcon() const { return find<QSystemTrayIcon>("trayIcon"); }
    QMenu* trayMenu() const { return find<QMenu>("trayMenu"); }
    QAction* trayShowHideAction() const { return find<QAction>("trayShowHideAction"); }
    QAction* trayExitAction() const { return find<QAction>("trayExitAction"); }
    QTimer* spinnerTimer() const { return find<QTimer>("spinnerTimer"); }
    QTimer* trayWatchTimer() const { return find<QTimer>("trayWatchTimer"); }

private:
    // Not owned, and used without a null check by the methods above.
    QWidget* m_window;
};

// A main window whose desktop is the test's stand-ins, left in `services` (the window owns them);
// `screen`, when given, is the screen the window sees.
inline std::unique_ptr<MainWindow> makeWindow(TestServices*& services,
                                              std::unique_ptr<ScreenSource> screen = {}) {
    auto standIns = std::make_unique<TestServices>();
    // Taken before the move below, which leaves standIns empty. The pointer stays valid only as
    // long as the window keeps the services.
    services = standIns.get();
    // With no screen given this stays null, and createScreenSource() falls back to the desktop's.
    // A given screen is moved out by the first createScreenSource() call, so later calls get the
    // desktop's and services->screen is null from then on.
    services->screen = std::move(screen);
    // The other hooks, such as fileDialog or keyDown, are still unset while this constructor runs.
    // A test sets them through services afterwards, so they affect only what the window asks for
    // later.
    return std::make_unique<MainWindow>(std::move(standIns));
}

// The window each test function of a suite drives, made afresh in init() and closed in
// cleanup(): a suite derives from it.
class MainWindowFixture {
public:
    enum class Shown { No, Exposed, Active };

protected:
    // Makes the window with the test's stand-ins for the desktop and shows it as the program
    // does, waiting until it is exposed or active; false when it never was.
    bool openWindow(Shown shown = Shown::Exposed, std::unique_ptr<ScreenSource> screen = {}) {
        window = makeWindow(services, std::move(screen));
        if (shown == Shown::No)
            return true;
        window->showCentered();
        return shown == Shown::Active ? QTest::qWaitForWindowActive(window.get())
                                      : QTest::qWaitForWindowExposed(window.get());
    }
    // Closes a popup the test left open, then the window.
    void closeWindow() {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        window.reset();
    }
    MainWindowDriver ui() const { return MainWindowDriver(window.get()); }

    std::unique_ptr<MainWindow> window;
    // The window's stand-ins for the desktop, owned by the window.
    TestServices* services = nullptr;
};
