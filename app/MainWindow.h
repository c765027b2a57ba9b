#pragma once

#include "files/OpenOptions.h"
#include <QColor>

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <tuple>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTime;
class QFileDialog;
class QMenu;
class QModelIndex;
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
class PictureView;
class SizeHandle;

// The one main window. It builds the controls and wires them to the document and the models;
// the handlers live in source files split by concern.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    static constexpr int ClientWidth = 564;
    static constexpr int ClientHeight = 309;

    // Shows the window the way the program starts: centred on the screen, basic layout.
    void showCentered();

    // --- Windowless controls (bottom to top) ---
    MountGradient* m_backgroundGradient = nullptr;
    FlatImageButton* m_helpButton = nullptr;
    FlatImageButton* m_fileListButton = nullptr;

    // --- Windowed controls (bottom to top) ---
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

    // --- Components without a place on the window ---
    FileListModel* m_fileList = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_openMenu = nullptr;
    QAction* m_keepProportionsAction = nullptr;

    // --- Shared state ---
    CanvasDocument* m_document = nullptr;
    StrokeController* m_strokes = nullptr;
    QButtonGroup* m_toolButtons = nullptr;
    int m_baseHeight = 0;
    bool m_openAtCanvasSize = true;
    bool m_sizeHandleDragging = false;
    QPoint m_anchor;
    QPoint m_savedCursorPos;
    QPoint m_openCursorPos;
    QPoint m_sizeHandleCursorPos;
    QPoint m_aboutDragCursorPos;

    // --- Routines and handlers ---
    void updateTitles();
    void exitProgram();
    void applyEffects(bool reset, QObject* sender);
    void onEffectControlChanged(QObject* sender);
    void newPicture();
    void captureCanvas();
    void restorePicture();
    void copyToClipboard();
    void pasteFromClipboard();
    // What the canvas shows right now, rendered by us (the screen is never read back).
    QImage renderCanvas();

    // The tray icon's show-application operation.
    void showApplication();

    // --- Tray icon, About box and button animation (MainWindowTray.cpp) --- begin
    void connectTrayAndAbout();
    QMenu* m_trayMenu = nullptr;
    QAction* m_trayShowHideAction = nullptr;
    QAction* m_trayExitAction = nullptr;
    class QTimer* m_spinnerTimer = nullptr;
    // Retries adding the tray icon, and brings the application back should the tray go away
    // while it is hidden there.
    class QTimer* m_trayWatchTimer = nullptr;
    int m_trayRetriesLeft = 31;
    // Whether a notification area is there to take the icon (a seam for the tests).
    std::function<bool()> m_trayAvailable;
    // The About box shown last; null once it has closed.
    class AboutDialog* m_aboutDialog = nullptr;
    // The image of the strip that m_aboutButton shows: a spinner frame, 0 to 7.
    int m_spinnerFrame = 0;
    // The windows that hiding to the tray took from the screen; empty while shown.
    std::vector<QWidget*> m_windowsHiddenToTray;
    bool isHiddenToTray() const { return !m_windowsHiddenToTray.empty(); }

    void onTrayIconClicked(Qt::MouseButton button);
    void onTrayShowHideTriggered();
    void toggleMainWindow();
    void hideApplication();
    void advanceSpinner();
    void showAboutDialog();
    void checkTray();
    // --- Tray icon, About box and button animation --- end

    // --- Drawing tools (MainWindowTools.cpp) ---
    void onPenWidthChanged();

    // --- Picture files and the file list (MainWindowFiles.cpp) ---
    void saveBmp();
    void saveJpg();
    void openPicture();
    void onOpenMenuAboutToShow();
    // Asks for a file and opens it at canvas size or at the image's own size.
    void openChosenPicture(bool canvasSize);
    // Loads the document's file; a file that cannot be loaded leaves the untitled empty picture.
    void loadPictureFile(bool canvasSize);
    void reopenOpenMenu();
    void chooseOpenMode(OpenOptions::Mode mode);
    void chooseOpenBasis(bool canvasBased);
    void toggleOpenBasis();
    // The open menu's checks, the LED and the document's fit follow the open options.
    void showOpenOptions();
    OpenOptions m_openOptions;
    void addFileListEntry(const QString& file, const QString& kind, const QDateTime& time);
    QAction* m_openAtCanvasSizeAction = nullptr;
    QAction* m_openAtImageSizeAction = nullptr;
    QAction* m_autoOpenAtCanvasSizeAction = nullptr;
    QAction* m_autoOpenAtImageSizeAction = nullptr;
    QAction* m_chooseOpenSizeAction = nullptr;
    QAction* m_canvasBasisAction = nullptr;
    QAction* m_imageBasisAction = nullptr;
    QFileDialog* m_saveBmpDialog = nullptr; // created at first use
    QFileDialog* m_saveJpgDialog = nullptr;
    QFileDialog* m_openDialog = nullptr;
    // Runs a file dialog and returns the chosen path, or an empty string when cancelled. Tests
    // put their own in its place.
    std::function<QString(QFileDialog&)> runFileDialog;

    // --- Canvas resizing (MainWindowResize.cpp) ---
    void onEdgeSliderMoved(QObject* sender);
    void onSizeHandlePressed();
    void onSizeHandleMoved();
    void onSizeHandleReleased();

    // --- Magnifier (MainWindowMagnifier.cpp) ---
    void onZoomChanged();
    void toggleMagnifier();
    void nudgeMagnifier();

    // --- Window layouts and the file-list grid (MainWindowLayouts.cpp,
    // MainWindowFileList.cpp) ---
    void cycleLayout();
    void toggleFileList();
    void onFileListClicked();
    void onFileListDoubleClicked();
    void onFileListKeyReleased(int key, Qt::KeyboardModifiers shift);
    // The text colour of a grid cell; an invalid colour keeps the grid's own.
    QColor fileListTextColor(const QModelIndex& index) const;

    // --- Keyboard commands (MainWindowKeys.cpp) ---
    // The key preview: every key release in the window passes here before the focused control
    // sees it, and runs the action the key table gives. key is in and out: 0 once consumed.
    void handleKeyRelease(int& key, Qt::KeyboardModifiers modifiers);
    void clickControlEdge(QWidget* control);
    // Enter and Esc typed into the pen-width box leave it for the canvas; key is in and out: 0
    // once the box is not to see it.
    void onPenWidthBoxKeyPress(QObject* sender, QChar& key);
    // The window layout: 0 minimum, 1 basic, 2 expanded.
    int m_layout = 1;

private:
    void createActions();
    void nameChildren();
    // Whether a key event aimed at this widget is the main window's to preview.
    bool isOurKeyEvent(QWidget* target) const;
    void postEdgeClick(QWidget* control, QPoint clientPoint, QPoint screenPoint);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createCanvas();
    void createEffectControls();
    void createToolControls();
    void createExpandedControls();
    void connectMagnifierControls();
    void connectToolControls();
    void connectResizeControls();
    void createFileControls();
    QFileDialog* saveDialog(bool jpeg);
    void saveCapturedCanvas(bool jpeg);
    void applyTabOrder();
    void initializeState();
    void onFirstActivation();
    void onClose();
    bool forwardWheelToFileList(QObject* watched, QEvent* event);
    void connectGrid();
    // Runs the keyboard commands for key events anywhere in the window; true when consumed.
    bool previewKeyEvent(QObject* watched, QEvent* event);

    // Every command, by object name.
    QHash<QString, QAction*> m_actions;
    std::tuple<quint64, QPointF, QPoint> m_lastWheel;
    bool m_activatedOnce = false;
    bool m_closed = false;
};
