#pragma once

#include <QColor>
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
class QScreen;
class QSlider;
class QSystemTrayIcon;
class ColorPanel;
class DataGrid;
class DrawingTool;
class FlatImageButton;
class ImageSlider;
class Led;
class Magnifier;
class MemoryDB;
class MountGradient;
class PaintBox;
class PictureView;
class SizeHandle;

// The one main window. It owns every control, the shared state the handlers read and write, and
// the off-screen ScratchBitmap; the handlers live in source files split by concern.
class TQuilloMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TQuilloMainForm(QWidget* parent = nullptr);
    ~TQuilloMainForm() override;

    static constexpr int ClientWidth = 564;
    static constexpr int ClientHeight = 309;
    static inline const QString UntitledName = QStringLiteral("제목 없음.bmp");

    // Shows the window the way the program starts: centred on the screen, basic layout.
    void showCentered();

    // --- Windowless controls (bottom to top) ---
    MountGradient* BackGroundGradient = nullptr;
    FlatImageButton* HelpButton = nullptr;
    FlatImageButton* FilesButton = nullptr;

    // --- Windowed controls (bottom to top) ---
    QWidget* MainPanel = nullptr;
    PictureView* MyImage = nullptr;
    PaintBox* MyPaintBox = nullptr;
    QPushButton* SaveBmpButton = nullptr;
    QPushButton* SaveJpgButton = nullptr;
    QPushButton* ExitButton = nullptr;
    QPushButton* NewButton = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* ModeButton = nullptr;
    QComboBox* PenWidthComboBox = nullptr;
    QSlider* BrightSlider = nullptr;
    QCheckBox* InvertedCheckBox = nullptr;
    QCheckBox* MirroredCheckBox = nullptr;
    QCheckBox* FlippedCheckBox = nullptr;
    ::ColorPanel* ColorPanel = nullptr;
    QRadioButton* LineRadioButton = nullptr;
    QRadioButton* EllipseRadioButton = nullptr;
    QRadioButton* RectangleRadioButton = nullptr;
    QRadioButton* FillRectRadioButton = nullptr;
    QRadioButton* FillColorRadioButton = nullptr;
    QComboBox* PenStyleComboBox = nullptr;
    QWidget* LEDPanel = nullptr;
    Led* ImageSizeLED = nullptr;
    FlatImageButton* AboutButton = nullptr;
    Magnifier* Zoom = nullptr;
    QComboBox* ZoomComboBox = nullptr;
    QPushButton* ZoomButton = nullptr;
    DataGrid* FilesDBUltimGrid = nullptr;
    ImageSlider* SliderX = nullptr;
    ImageSlider* SliderY = nullptr;
    SizeHandle* SizePanel = nullptr;
    QComboBox* BrushStyleComboBox = nullptr;

    // --- Components without a place on the window ---
    ::MemoryDB* MemoryDB = nullptr;
    QSystemTrayIcon* QuilloTrayIcon = nullptr;
    QMenu* SizePopup = nullptr;
    QAction* pMenu8 = nullptr;
    QString SaveBmpDialogFileName;
    QString SaveJpgDialogFileName;

    // --- Shared state ---
    // The screen the canvas is shown on, held from creation to close. We never read pixels back
    // from it: captures are our own rendering of the canvas.
    QScreen* ScreenDC = nullptr;
    int BaseFormHeight = 0;
    QString CurrentFileName;
    bool OpenAtCanvasSize = true;
    bool SizeHandleDragging = false;
    QImage ScratchBitmap;
    QPoint AnchorPoint;
    QPoint SavedCursorPos;
    QPoint OpenCursorPos;
    QPoint SizeHandleCursorPos;
    QPoint AboutDragCursorPos;
    // The application title: the taskbar text and the caption of error messages.
    QString ApplicationTitle = QStringLiteral("Quillo");

    // --- Routines and handlers ---
    void UpdateTitles();
    void ExitButtonClick();
    void ApplyPictureEffects(bool reset, QObject* sender);
    void InvertedCheckBoxClick(QObject* sender);
    void NewButtonClick();
    void CaptureCanvasFromScreen();
    void RestorePictureFromScratch();
    void CopyPictureToClipboard();
    void PastePictureFromClipboard();
    // What the canvas shows right now, rendered by us (the screen is never read back).
    QImage renderCanvas();

    // The tray icon's show-application operation.
    void ShowApplication();

    // --- Tray icon, About box and button animation (TQuilloMainFormTray.cpp) --- begin
    void connectTrayAndAbout();
    QMenu* QuilloTrayPopup = nullptr;
    QAction* TrayMenu1 = nullptr;
    QAction* TrayMenu2 = nullptr;
    class QTimer* RotateTimer = nullptr;
    // Retries adding the tray icon, and brings the application back should the tray go away
    // while it is hidden there.
    class QTimer* TrayWatchTimer = nullptr;
    int TrayRetriesLeft = 31;
    // Whether a notification area is there to take the icon (a seam for the tests).
    std::function<bool()> TrayAvailable;
    // The About box shown last; null once it has closed.
    class TAboutForm* ActiveAboutForm = nullptr;
    // The image of the strip that AboutButton shows: a spinner frame, 0 to 7.
    int AboutButtonImageIndex = 0;
    // The windows that hiding to the tray took from the screen; empty while shown.
    std::vector<QWidget*> TrayHiddenWindows;
    bool HiddenToTray() const { return !TrayHiddenWindows.empty(); }

    void QuilloTrayIconClick(Qt::MouseButton button);
    void TrayMenu1Click();
    void ToggleMainWindow();
    void HideApplication();
    void RotateTimerTimer();
    void AboutButtonClick();
    void TrayWatchTimerTimer();
    // --- Tray icon, About box and button animation --- end

    // --- Drawing tools (TQuilloMainFormTools.cpp) ---
    void MyPaintBoxMouseDown(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void MyPaintBoxMouseMove(Qt::MouseButtons buttons, int x, int y);
    void MyPaintBoxMouseUp(Qt::MouseButton button, Qt::MouseButtons buttons, int x, int y);
    void MyPaintBoxClick();
    void DrawShapeTo(int x, int y, bool preview);
    void PenWidthComboBoxChange();
    void ColorPanelColorChange();

    // --- Picture files and the file list (TQuilloMainFormFiles.cpp) ---
    void SaveBmpButtonClick();
    void SaveJpgButtonClick();
    void OpenButtonClick();
    void SizePopupPopup();
    void pMenu1Click(QObject* sender);
    void LoadPictureFile(QObject* sender);
    void ReopenSizePopup();
    void pMenu3Click(QObject* sender); // also for pMenu4 and pMenu5
    void pMenu6Click();
    void pMenu7Click();
    void pMenu8Click();
    void ImageSizeLEDClick();
    void AddFileListEntry(const QString& file, const QString& kind, const QDateTime& time);
    QAction* pMenu1 = nullptr;
    QAction* pMenu2 = nullptr;
    QAction* pMenu3 = nullptr;
    QAction* pMenu4 = nullptr;
    QAction* pMenu5 = nullptr;
    QAction* pMenu6 = nullptr;
    QAction* pMenu7 = nullptr;
    QFileDialog* SaveBmpDialog = nullptr; // created at first use
    QFileDialog* SaveJpgDialog = nullptr;
    QFileDialog* OpenPicDlalig = nullptr;
    // Runs a file dialog and returns the chosen path, or an empty string when cancelled. Tests
    // put their own in its place.
    std::function<QString(QFileDialog&)> runFileDialog;

    // --- Canvas resizing (TQuilloMainFormResize.cpp) ---
    void SliderXChanged(QObject* sender);
    void SizePanelMouseDown();
    void SizePanelMouseMove();
    void SizePanelMouseUp();

    // --- Magnifier (TQuilloMainFormMagnifier.cpp) ---
    void ZoomComboBoxChange();
    void ZoomButtonClick();
    void NudgeMagnifier();

    // --- Window layouts and the file-list grid (TQuilloMainFormLayout.cpp,
    // TQuilloMainFormGrid.cpp) ---
    void ModeButtonClick();
    void FilesButtonClick();
    void FilesDBUltimGridCellClick();
    void FilesDBUltimGridDblClick();
    void FilesDBUltimGridKeyUp(int key, Qt::KeyboardModifiers shift);
    // The text colour of a grid cell; an invalid colour keeps the grid's own.
    QColor FilesDBUltimGridDrawColumnCell(const QModelIndex& index) const;

    // --- Keyboard commands (TQuilloMainFormKeys.cpp) ---
    // The window's key preview: every key release in the window passes here before the focused
    // control sees it. key is in and out: 0 once a command has consumed it.
    void FormKeyUp(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void ClickControlEdge(QWidget* control);
    // Enter and Esc typed into the pen-width box leave it for the canvas; key is in and out: 0
    // once the box is not to see it.
    void PenWidthComboBoxKeyPress(QObject* sender, QChar& key);
    // The code FormKeyUp knows a key by: 27 Esc, 49 to 57 the digits 1 to 9 of the main keyboard,
    // 65 to 90 the letters; 0 for any other key. Digits go by the physical key, whatever Shift
    // and the layout make of them: evdevScanCodes says the scan code is an evdev code + 8 (xcb,
    // Wayland); without one the key and its US shifted symbol tell.
    static int ShortcutKeyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                               bool evdevScanCodes);

private:
    // What a key does, looked up in the window's current layout: empty when the key is no
    // shortcut, a no-op when the layout has the key's control cut off.
    std::function<void()> ShortcutCommand(int key, Qt::KeyboardModifiers shift);
    // Whether a key event aimed at this widget is the main window's to preview.
    bool KeyEventIsOurs(QWidget* target) const;
    void PostEdgeClick(QWidget* control, QPoint clientPoint, QPoint screenPoint);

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
    void setCanvasSize(int width, int height);
    std::unique_ptr<DrawingTool> currentTool() const;
    void applyTabOrder();
    void FormCreate();
    void FormActivate();
    void FormClose();
    bool ForwardWheelToGrid(QObject* watched, QEvent* event);
    void connectGrid();
    void connectLayoutControls();
    // Runs the keyboard commands for key events anywhere in the window; true when consumed.
    bool PreviewKeyEvent(QObject* watched, QEvent* event);

    std::tuple<quint64, QPointF, QPoint> mLastWheel;
    bool mActivatedOnce = false;
    bool mClosed = false;
};
