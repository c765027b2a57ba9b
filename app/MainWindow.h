// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/BackgroundWork.h"
#include "app/WindowServices.h"
#include "files/OpenOptions.h"
#include "files/PictureFiles.h"

#include <QHash>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTime;
class QFileDialog;
class QKeyEvent;
class QMenu;
class QMimeData;
class QPushButton;
class QRadioButton;
class QSlider;
class QSystemTrayIcon;
class ColorPanel;
class DataGrid;
class QButtonGroup;
class StrokeController;
class FlatImageButton;
class ImageSlider;
class Led;
class Magnifier;
class FileListModel;
class MountGradient;
class CanvasDocument;
class CanvasOverlay;
class CanvasResizer;
class KeyCommands;
class FileListController;
class TrayController;
class EdgeClicker;
class WidgetTreeFilter;
class PictureView;
class SizeHandle;
class AboutDialog;
class QTimer;

// The one main window. It builds the controls and wires them to the document, the stroke
// controller and the file list; its handlers are a few lines each, in source files split by
// concern. Every part carries an object name; commands are actions, by name.
class MainWindow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(WindowLayout windowLayout READ windowLayout)
    // The About button's spinner frame, 0 to 7.
    Q_PROPERTY(int spinnerFrame READ spinnerFrame)
    // Whether the application is hidden in the tray.
    Q_PROPERTY(bool hiddenToTray READ isHiddenToTray)
public:
    // The window's layouts, narrowest first: the mode command cycles through them.
    enum class WindowLayout { Minimum, Basic, Expanded };
    Q_ENUM(WindowLayout)
    // What the magnifier's button says: the minimum layout offers to start it; elsewhere it
    // shows whether it runs.
    enum class MagnifierCaption { Start, Stopped, Running };

    // Without services the desktop's own are used.
    explicit MainWindow(std::unique_ptr<WindowServices> services = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    static constexpr int ClientWidth = 564;
    static constexpr int ClientHeight = 309;
    // The file list below the client area, and its file column at a client width: the other
    // columns keep their widths.
    static constexpr int FileListHeight = 119;
    static constexpr int fileColumnWidth(int clientWidth) { return clientWidth - 224; }

    // Shows the window the way the program starts: centred on the screen, basic layout.
    void showCentered();
    // Opens a picture handed to the program as the open command does with the settings of a
    // fresh start (at canvas size); a file that cannot be opened shows its error box.
    void openStartupFile(const QString& path);

    WindowLayout windowLayout() const { return m_layout; }
    int spinnerFrame() const { return m_spinnerFrame; }
    bool isHiddenToTray() const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private Q_SLOTS:
    // Timer ticks and the canvas capture, also invoked by name.
    void checkTray();
    void advanceSpinner();
    // The restore point becomes what the canvas shows.
    void captureCanvas();
    // Every effect back to none; the controls follow the document.
    void resetEffects();

private:
    // Building and wiring.
    void createControls();
    void createCanvas();
    void createEffectControls();
    void createToolControls();
    void createExpandedControls();
    void createFileControls();
    void createActions();
    // Buttons and keys to the commands.
    void connectCommands();
    void nameChildren();
    // Accessible names, descriptions and item words for screen readers
    // (MainWindowAccessibility.cpp).
    void describeForScreenReaders();
    // Our widgets' own accessible interfaces, installed once before the first window is built.
    static void installAccessibleInterfaces();
    void connectMagnifierControls();
    void connectToolControls();
    void connectAbout();
    void connectGrid();
    void applyTabOrder();
    // Whether Tab stops at the widget: it takes the focus by Tab and the window shows it.
    bool isTabStop(const QWidget* widget) const;
    void initializeState();
    void onFirstActivation();
    // What the first frame does not need, done once it is on the screen.
    void completeStartUp();
    void onClose();

    // Canvas and effects (MainWindowCanvas.cpp).
    void updateTitles();
    void exitProgram();
    // The effect controls show the document's effects, without rendering.
    void showEffects();
    void showBrightnessHint();
    void restorePicture();
    void copyToClipboard();
    void pasteFromClipboard();
    // Pastes what data holds as the paste command does; a failure changes nothing, silently.
    void pastePicture(const QMimeData* data);

    // The About box and the spinning About button (MainWindowAbout.cpp).
    void showAboutDialog();

    // Drawing tools (MainWindowTools.cpp).
    void onPenWidthChanged();

    // Picture files and the open options (MainWindowFiles.cpp).
    void saveBmp();
    void saveJpg();
    QFileDialog* saveDialog(bool jpeg);
    // Keeps what the canvas shows, asks for a file and writes it there.
    void saveCanvas(PictureFiles::Format format);
    void openPicture();
    void onOpenMenuAboutToShow();
    // Asks for a file and opens it at canvas size or at the image's own size.
    void openChosenPicture(bool canvasSize);
    using OpenService = PictureFiles::Result (PictureFiles::*)(const QString&, bool, bool);
    // Runs an open of the file service (open, or reopen for a file-list row) under the busy
    // cursor, as the open options made the request; its error reaches the error display.
    void runOpen(OpenService open, const QString& path, OpenOptions::Request request);
    // What becomes of the user's input while an open reads and prepares the picture.
    InputDuringWork inputDuringOpen(QObject* receiver, QEvent* event) const;
    void reopenOpenMenu();
    // An open menu item sets an option; the menu opens again.
    template <typename Value> void chooseOpenOption(void (OpenOptions::*set)(Value), Value value);
    void toggleOpenBasis();
    // The open menu's checks and the LED follow the open options.
    void showOpenOptions();

    // Magnifier (MainWindowMagnifier.cpp).
    void showMagnifierCaption(MagnifierCaption caption);
    void onZoomChanged();
    void toggleMagnifier();
    void nudgeMagnifier();

    // Window layouts and the file list (MainWindowLayouts.cpp, MainWindowFileList.cpp).
    void cycleLayout();
    void showLayout(WindowLayout layout);
    void toggleFileList();

    // Keyboard commands (MainWindowKeys.cpp).
    // The key preview: the keyboard commands, and Enter and Esc in the pen-width box; true when
    // the event was consumed.
    bool previewKeyEvent(QObject* watched, QEvent* event);
    // The commands that reach a control are enabled where the layout shows the control.
    void enableControlCommands(int clientWidth);
    // Enter and Esc typed into the pen-width box leave it for the canvas.
    void leavePenWidthBox();

    std::unique_ptr<WindowServices> m_services;

    // Painted decorations and image buttons (bottom to top).
    MountGradient* m_backgroundGradient = nullptr;
    FlatImageButton* m_helpButton = nullptr;
    FlatImageButton* m_fileListButton = nullptr;

    // Regular controls (bottom to top).
    QWidget* m_canvasPanel = nullptr;
    PictureView* m_pictureView = nullptr;
    CanvasOverlay* m_overlay = nullptr;
    QPushButton* m_saveBmpButton = nullptr;
    QPushButton* m_saveJpgButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_layoutButton = nullptr;
    QComboBox* m_penWidthBox = nullptr;
    QSlider* m_brightnessSlider = nullptr;
    QCheckBox* m_invertBox = nullptr;
    QCheckBox* m_mirrorBox = nullptr;
    QCheckBox* m_flipBox = nullptr;
    ColorPanel* m_colorPanel = nullptr;
    QRadioButton* m_lineToolButton = nullptr;
    QRadioButton* m_ellipseToolButton = nullptr;
    QRadioButton* m_rectangleToolButton = nullptr;
    QRadioButton* m_colorRectangleToolButton = nullptr;
    QRadioButton* m_fillToolButton = nullptr;
    QComboBox* m_penStyleBox = nullptr;
    QWidget* m_ledPanel = nullptr;
    Led* m_openBasisLed = nullptr;
    FlatImageButton* m_aboutButton = nullptr;
    Magnifier* m_magnifier = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QPushButton* m_magnifierButton = nullptr;
    DataGrid* m_fileListView = nullptr;
    ImageSlider* m_widthSlider = nullptr;
    ImageSlider* m_heightSlider = nullptr;
    SizeHandle* m_sizeHandle = nullptr;
    QComboBox* m_brushPatternBox = nullptr;

    // Models and controllers.
    CanvasDocument* m_document = nullptr;
    StrokeController* m_strokes = nullptr;
    QButtonGroup* m_toolButtons = nullptr;
    FileListModel* m_fileList = nullptr;
    CanvasResizer* m_resizer = nullptr;
    KeyCommands* m_keyCommands = nullptr;
    FileListController* m_fileListCommands = nullptr;
    TrayController* m_tray = nullptr;
    WidgetTreeFilter* m_windowEvents = nullptr;
    EdgeClicker* m_edgeClicker = nullptr;
    // Opens and saves picture files into the document and the file list.
    std::unique_ptr<PictureFiles> m_files;
    OpenOptions* m_openOptions = nullptr;
    // The window's commands, one action each (MainWindowKeys.cpp).
    struct Commands {
        QAction* restore = nullptr;
        QAction* lineTool = nullptr;
        QAction* ellipseTool = nullptr;
        QAction* rectangleTool = nullptr;
        QAction* colorRectangleTool = nullptr;
        QAction* fillTool = nullptr;
        QAction* invert = nullptr;
        QAction* mirror = nullptr;
        QAction* flip = nullptr;
        QAction* brightnessSlider = nullptr;
        QAction* minimumLayout = nullptr;
        QAction* basicLayout = nullptr;
        QAction* expandedLayout = nullptr;
        QAction* about = nullptr;
        QAction* saveBmp = nullptr;
        QAction* copy = nullptr;
        QAction* fileList = nullptr;
        QAction* saveJpg = nullptr;
        QAction* cycleLayout = nullptr;
        QAction* newPicture = nullptr;
        QAction* open = nullptr;
        QAction* penStyleList = nullptr;
        QAction* brushPatternList = nullptr;
        QAction* magnifier = nullptr;
        QAction* openBasis = nullptr;
        QAction* paste = nullptr;
        QAction* penWidthBox = nullptr;
        QAction* exit = nullptr;
        QAction* zoomList = nullptr;
        QList<QAction*> all() const;
    };
    Commands m_commands;
    // The commands that reach a control, with the control.
    std::vector<std::pair<QAction*, QWidget*>> m_controlCommands;

    // Menus and dialogs.
    QMenu* m_openMenu = nullptr;
    QAction* m_openAtCanvasSizeAction = nullptr;
    QAction* m_openAtImageSizeAction = nullptr;
    QAction* m_autoOpenAtCanvasSizeAction = nullptr;
    QAction* m_autoOpenAtImageSizeAction = nullptr;
    QAction* m_chooseOpenSizeAction = nullptr;
    QAction* m_canvasBasisAction = nullptr;
    QAction* m_imageBasisAction = nullptr;
    QAction* m_keepProportionsAction = nullptr;
    QFileDialog* m_saveBmpDialog = nullptr; // created at first use
    QFileDialog* m_saveJpgDialog = nullptr;
    QFileDialog* m_openDialog = nullptr;
    // The file chosen in the open dialog last time: the next open starts at it.
    QString m_lastOpenChoice;
    QTimer* m_spinnerTimer = nullptr;
    // The About box shown last; null once it has closed.
    AboutDialog* m_aboutDialog = nullptr;
    // The image of the strip that the About button shows: a spinner frame, 0 to 7.
    int m_spinnerFrame = 0;

    // Window state.
    WindowLayout m_layout = WindowLayout::Basic;
    int m_baseHeight = 0; // the height with the file list hidden
    // Where the open menu pops up, and the canvas's screen origin at a capture.
    QPoint m_anchor;
    QPoint m_openCursorPos;
    bool m_activatedOnce = false;
    bool m_startUpCompleted = false;
};
