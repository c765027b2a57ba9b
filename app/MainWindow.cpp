// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/BackgroundWork.h"
#include "app/CanvasResizer.h"
#include "app/EdgeClicker.h"
#include "app/FileListController.h"
#include "app/KeyBindings.h"
#include "app/KeyCommands.h"
#include "app/TrayController.h"
#include "app/WidgetTreeFilter.h"
#include "app/WindowServices.h"
#include "app/WindowTitles.h"
#include "document/BitmapGraphic.h"
#include "document/CanvasDocument.h"
#include "document/FileNameRules.h"
#include "files/FileListModel.h"
#include "magnifier/Magnifier.h"
#include "tools/DrawingTool.h"
#include "tools/StrokeController.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"
#include "widgets/ArtworkPaths.h"
#include "widgets/ColorPanel.h"
#include "widgets/DataGrid.h"
#include "widgets/FlatImageButton.h"
#include "widgets/ImageSlider.h"
#include "widgets/ImageStrip.h"
#include "widgets/Led.h"
#include "widgets/MountGradient.h"
#include "widgets/SizeHandle.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The key of a command, read from its action: hints name it as it is bound.
QString keyOf(const QAction* command) {
    return KeyBindings::shortcutText(command);
}

// Returns the widget with its own type, so a control can be created, placed and stored in one
// expression. The coordinates are those of the widget's parent, not of the window: a child of the
// LED panel counts from the panel's corner. An empty hint leaves the tooltip as it was.
template <typename W> W* place(W* widget, int x, int y, int w, int h, const QString& hint = {}) {
    widget->setGeometry(x, y, w, h);
    if (!hint.isEmpty())
        widget->setToolTip(hint);
    return widget;
}

// A drop-down list without typing or completion.
QComboBox* dropDownList(QWidget* parent, const QStringList& items, int current) {
    // The items go in before the index is set, because an index is valid only once its entry
    // exists. The index counts from 0.
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentIndex(current);
    return box;
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<WindowServices> services, QWidget* parent)
    : QWidget(parent),
      m_services(services ? std::move(services) : std::make_unique<WindowServices>()) {
    setObjectName(QStringLiteral("mainWindow"));
    installAccessibleInterfaces();
    // A fixed frame with a minimise button and no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    setWindowTitle(QStringLiteral("Quillo"));
    // The large sizes follow once the first frame is on the screen (completeStartUp).
    setWindowIcon(Artwork::smallApplicationIcon());
    // Files and images dropped anywhere on the window open or paste (MainWindowDrops.cpp).
    setAcceptDrops(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    setFont(font);

    m_document = new CanvasDocument(this);
    // An effect on a big picture renders beside the window, which keeps painting.
    m_document->setPixelWorkRunner(
        [](const std::function<void()>& work) { runKeepingWindowPainted(work); });
    m_document->setObjectName(QStringLiteral("document"));
    createActions();
    createControls();
    // The panel is the canvas on the screen: it takes the document's size.
    connect(m_document, &CanvasDocument::canvasSizeChanged, m_canvasPanel,
            qOverload<const QSize&>(&QWidget::resize));
    connect(m_document, &CanvasDocument::titleChanged, this, [this] { updateTitles(); });
    connect(m_document, &CanvasDocument::effectsChanged, this, [this] { showEffects(); });
    initializeState();
}

// Defined here, where WindowServices is a complete type, as deleting it requires. The members are
// destroyed before the child objects, which the QObject base deletes afterwards, so KeyCommands
// and the tray controller still exist for a moment with a pointer to services that are gone. Their
// destructors must not use it.
MainWindow::~MainWindow() = default;

void MainWindow::createControls() {
    // The painted decorations and image buttons lie below the regular controls; Qt stacks
    // siblings in creation order.
    m_backgroundGradient = place(new MountGradient(this), -200, -200, 950, 710);
    m_backgroundGradient->setStartColor(QColor(0, 0, 255));
    m_backgroundGradient->setEndColor(QColor(0, 255, 255));
    m_backgroundGradient->prepareShownPart();

    m_helpButton =
        place(new FlatImageButton(this), 541, 72, 17, 17,
              QStringLiteral("[ 도움말 ]\r\n────────\r\n실행 취소: ") + keyOf(m_commands.restore) +
                  QStringLiteral("\r\n복사: ") + keyOf(m_commands.copy) +
                  QStringLiteral("\r\n붙여넣기: ") + keyOf(m_commands.paste));
    m_helpButton->setImage(QPixmap::fromImage(Artwork::png(Artwork::HelpGlyphPath)));

    m_fileListButton = place(new FlatImageButton(this), 391, 295, 15, 13,
                             QStringLiteral("열기(저장)파일 목록: ") + keyOf(m_commands.fileList));
    m_fileListButton->setImage(ImageStrip::image(ImageStrip::FileListHidden));

    createCanvas();

    m_saveBmpButton = place(new QPushButton(QStringLiteral("비트맵 저장 (B)"), this), 6, 232, 95,
                            71, keyOf(m_commands.saveBmp));
    m_saveJpgButton = place(new QPushButton(QStringLiteral("JPG 저장 (J)"), this), 102, 232, 95, 71,
                            keyOf(m_commands.saveJpg));
    m_exitButton = place(new QPushButton(QStringLiteral("끝내기 (X)"), this), 198, 232, 95, 71,
                         keyOf(m_commands.exit));
    m_newButton = place(new QPushButton(QStringLiteral("새로 (N)"), this), 347, 232, 54, 30,
                        keyOf(m_commands.newPicture));
    m_openButton = place(new QPushButton(QStringLiteral("열기 (O)"), this), 294, 232, 54, 30,
                         keyOf(m_commands.open) + QStringLiteral("\r\n마우스 오른쪽: 열기 / 설정"));
    m_layoutButton = place(new QPushButton(QStringLiteral("기본 (M)"), this), 347, 261, 54, 42,
                           keyOf(m_commands.cycleLayout) + QStringLiteral("\r\n최소: ") +
                               keyOf(m_commands.minimumLayout) + QStringLiteral("\r\n기본: ") +
                               keyOf(m_commands.basicLayout) + QStringLiteral("\r\n확대: ") +
                               keyOf(m_commands.expandedLayout));
    {
        QPalette palette = m_layoutButton->palette();
        palette.setColor(QPalette::ButtonText, QColor(0, 0, 255));
        m_layoutButton->setPalette(palette);
    }

    QStringList widths;
    for (int i = 1; i <= 20; ++i)
        widths << QString::number(i);
    widths << QStringLiteral("30") << QStringLiteral("40") << QStringLiteral("50")
           << QStringLiteral("75") << QStringLiteral("100") << QStringLiteral("200")
           << QStringLiteral("300") << QStringLiteral("400") << QStringLiteral("500");
    m_penWidthBox = place(dropDownList(this, widths, 0), 296, 262, 50, 22,
                          QStringLiteral("선 굵기: ") + keyOf(m_commands.penWidthBox));
    m_penWidthBox->setEditable(true);
    m_penWidthBox->setCompleter(nullptr);
    m_penWidthBox->setInsertPolicy(QComboBox::NoInsert);

    createEffectControls();
    createToolControls();

    m_ledPanel = place(new QWidget(this), 296, 282, 50, 19);
    m_ledPanel->setAutoFillBackground(true);
    {
        QPalette palette = m_ledPanel->palette();
        palette.setColor(QPalette::Window, QColor(252, 252, 252));
        m_ledPanel->setPalette(palette);
    }
    m_openBasisLed = place(new Led(m_ledPanel), 4, 1, 16, 16,
                           QStringLiteral("그림판 기준: ") + keyOf(m_commands.openBasis));
    m_openBasisLed->setOnColor(QColor(0, 0, 255));
    m_openBasisLed->setOffColor(QColor(0, 255, 0));
    m_aboutButton = place(new FlatImageButton(m_ledPanel), 30, 1, 18, 18,
                          QStringLiteral("About: ") + keyOf(m_commands.about));
    m_aboutButton->setImage(ImageStrip::spinnerFrame(0));

    createExpandedControls();

    m_widthSlider = place(new ImageSlider(this), 0, 220, 400, 4, QStringLiteral("넓이:"));
    m_widthSlider->setOrientation(Qt::Horizontal);
    m_widthSlider->setRulerImage(QPixmap::fromImage(Artwork::png(Artwork::SliderXRulerPath)));
    m_widthSlider->setKnobImage(QPixmap::fromImage(Artwork::png(Artwork::SliderXKnobPath)));
    m_widthSlider->setMaximum(400);
    m_widthSlider->setPosition(400);
    m_widthSlider->setCursor(Qt::SizeHorCursor);
    m_heightSlider = place(new ImageSlider(this), 400, 0, 4, 220, QStringLiteral("높이:"));
    m_heightSlider->setOrientation(Qt::Vertical);
    m_heightSlider->setRulerImage(QPixmap::fromImage(Artwork::png(Artwork::SliderYRulerPath)));
    m_heightSlider->setKnobImage(QPixmap::fromImage(Artwork::png(Artwork::SliderYKnobPath)));
    m_heightSlider->setMaximum(220);
    m_heightSlider->setPosition(220);
    m_heightSlider->setCursor(Qt::SizeVerCursor);

    m_sizeHandle = place(new SizeHandle(this), 400, 220, 8, 8);

    m_brushPatternBox =
        place(dropDownList(this,
                           {QStringLiteral("■"), QStringLiteral("□"), QStringLiteral("▤"),
                            QStringLiteral("▥"), QStringLiteral("▧"), QStringLiteral("▨"),
                            QStringLiteral("▦"), QStringLiteral("▩")},
                           0),
              517, 280, 43, 21, QStringLiteral("배경 종류: ") + keyOf(m_commands.brushPatternList));
    {
        QFont symbols(QStringLiteral("바탕"));
        symbols.setPixelSize(15);
        m_brushPatternBox->setFont(symbols);
    }

    // The parts without a place on the window: the file list, the file service and its options,
    // menus, the tray.
    m_fileList = new FileListModel(this);
    m_openOptions = new OpenOptions(m_document, this);
    m_openOptions->setObjectName(QStringLiteral("openOptions"));
    // Reads and encodes beside the painted window; files are read through the desktop services.
    m_files = std::make_unique<PictureFiles>(
        m_document, m_fileList,
        [this](std::function<void()> work, bool cancellable) {
            if (!cancellable) {
                runKeepingWindowPainted(work);
                return true;
            }
            return runCancellableKeepingWindowPainted(std::move(work),
                                                      [this](QObject* receiver, QEvent* event) {
                                                          return inputDuringOpen(receiver, event);
                                                      });
        },
        [this](const QString& path, PictureFileCodec::Drawing drawing) {
            return m_services->readPicture(path, drawing);
        });
    createFileControls();
    m_tray = new TrayController(this, m_services.get(), windowIcon());

    connectToolControls();
    m_resizer = new CanvasResizer(m_document, m_canvasPanel, m_widthSlider, m_heightSlider,
                                  m_sizeHandle, this);
    connectAbout();
    connectGrid();
    m_edgeClicker = new EdgeClicker(this, m_magnifier->screenSource(), this);
    connectCommands();
    nameChildren();
    describeForScreenReaders();
    applyTabOrder();
    // The wheel never moves the keyboard focus: while the file list has it, the wheel is the
    // list's, wherever the mouse is.
    for (QWidget* child : findChildren<QWidget*>())
        if (child->focusPolicy() == Qt::WheelFocus)
            child->setFocusPolicy(Qt::StrongFocus);
}

// The pointers are used without a null check, so each part listed must have been created by now. A
// new part needs its own line here, or it stays without a name; renaming one breaks whoever looks
// it up by the old name.
void MainWindow::nameChildren() {
    // Tests and accessibility tools find the window's parts by these names.
    const std::pair<QObject*, const char*> parts[] = {
        {m_backgroundGradient, "backgroundGradient"},
        {m_helpButton, "helpButton"},
        {m_fileListButton, "fileListButton"},
        {m_canvasPanel, "canvasPanel"},
        {m_pictureView, "pictureView"},
        {m_overlay, "overlay"},
        {m_saveBmpButton, "saveBmpButton"},
        {m_saveJpgButton, "saveJpgButton"},
        {m_exitButton, "exitButton"},
        {m_newButton, "newButton"},
        {m_openButton, "openButton"},
        {m_layoutButton, "layoutButton"},
        {m_penWidthBox, "penWidthBox"},
        {m_brightnessSlider, "brightnessSlider"},
        {m_invertBox, "invertBox"},
        {m_mirrorBox, "mirrorBox"},
        {m_flipBox, "flipBox"},
        {m_colorPanel, "colorPanel"},
        {m_lineToolButton, "lineToolButton"},
        {m_ellipseToolButton, "ellipseToolButton"},
        {m_rectangleToolButton, "rectangleToolButton"},
        {m_colorRectangleToolButton, "colorRectangleToolButton"},
        {m_fillToolButton, "fillToolButton"},
        {m_penStyleBox, "penStyleBox"},
        {m_ledPanel, "ledPanel"},
        {m_openBasisLed, "openBasisLed"},
        {m_aboutButton, "aboutButton"},
        {m_magnifier, "magnifier"},
        {m_zoomBox, "zoomBox"},
        {m_magnifierButton, "magnifierButton"},
        {m_fileListView, "fileListView"},
        {m_widthSlider, "widthSlider"},
        {m_heightSlider, "heightSlider"},
        {m_sizeHandle, "sizeHandle"},
        {m_brushPatternBox, "brushPatternBox"},
        {m_fileList, "fileList"},
        {m_openMenu, "openMenu"},
        {m_keepProportionsAction, "keepProportionsAction"},
        {m_strokes, "strokes"},
        {m_toolButtons, "toolButtons"},
        {m_spinnerTimer, "spinnerTimer"},
        {m_openAtCanvasSizeAction, "openAtCanvasSizeAction"},
        {m_openAtImageSizeAction, "openAtImageSizeAction"},
        {m_autoOpenAtCanvasSizeAction, "autoOpenAtCanvasSizeAction"},
        {m_autoOpenAtImageSizeAction, "autoOpenAtImageSizeAction"},
        {m_chooseOpenSizeAction, "chooseOpenSizeAction"},
        {m_canvasBasisAction, "canvasBasisAction"},
        {m_imageBasisAction, "imageBasisAction"},
    };
    for (const auto& [part, name] : parts)
        part->setObjectName(QLatin1String(name));
}

// The panel carries the size and its two layers follow it. Both are put into the same grid cell,
// so a resize of the panel gives them equal geometry, and a point on the overlay is the same point
// on the picture.
void MainWindow::createCanvas() {
    m_canvasPanel = place(new QWidget(this), 0, 0, 400, 220);
    m_canvasPanel->setAutoFillBackground(true);
    {
        QPalette palette = m_canvasPanel->palette();
        palette.setColor(QPalette::Window, Qt::white);
        m_canvasPanel->setPalette(palette);
    }
    // A click gives the canvas the focus, and so does the window's first activation by code. Tab
    // can move on from the canvas but does not stop on it.
    m_canvasPanel->setFocusPolicy(Qt::ClickFocus);

    // The view and the overlay fill the panel and follow its size; the overlay lies on top.
    auto* layers = new QGridLayout(m_canvasPanel);
    // The style's default margins would make the picture smaller than the panel and shift it away
    // from the corner, so that panel and picture coordinates no longer agree.
    layers->setContentsMargins(0, 0, 0, 0);
    layers->setSpacing(0);
    m_pictureView = new PictureView(m_document, m_canvasPanel);
    m_overlay = new CanvasOverlay(m_document, m_canvasPanel);
    layers->addWidget(m_pictureView, 0, 0);
    layers->addWidget(m_overlay, 0, 0);
    m_overlay->raise();
}

void MainWindow::createEffectControls() {
    m_brightnessSlider = place(new QSlider(Qt::Horizontal, this), 408, 89, 152, 24,
                               QStringLiteral("밝기(100): ") + keyOf(m_commands.brightnessSlider));
    m_brightnessSlider->setRange(0, 100);
    m_brightnessSlider->setSingleStep(1);
    // A click on the track moves the knob one step towards it, as the keys do.
    m_brightnessSlider->setPageStep(1);
    m_brightnessSlider->setValue(100);

    m_invertBox = place(new QCheckBox(QStringLiteral("색 반전"), this), 488, 8, 60, 17,
                        keyOf(m_commands.invert));
    m_mirrorBox = place(new QCheckBox(QStringLiteral("좌우 대칭"), this), 488, 24, 72, 17,
                        keyOf(m_commands.mirror));
    m_flipBox = place(new QCheckBox(QStringLiteral("상하 대칭"), this), 488, 40, 72, 17,
                      keyOf(m_commands.flip));
    // `toggled` and `valueChanged` fire for a change by code as for the user's, and only on a
    // real change. The controls follow the document's effects (showEffects), and their handlers
    // then find the document as the control shows it and do nothing.
    connect(m_invertBox, &QCheckBox::toggled, this,
            [this](bool on) { Application::runGuarded([&] { m_document->setInverted(on); }); });
    connect(m_mirrorBox, &QCheckBox::toggled, this,
            [this](bool on) { Application::runGuarded([&] { m_document->setMirrored(on); }); });
    connect(m_flipBox, &QCheckBox::toggled, this,
            [this](bool on) { Application::runGuarded([&] { m_document->setFlipped(on); }); });
    connect(m_brightnessSlider, &QSlider::valueChanged, this, [this](int value) {
        // Brightness renders whenever it is set: only the user's moves set it.
        if (value != m_document->effects().brightness)
            Application::runGuarded([&] { m_document->setBrightness(value); });
    });
}

void MainWindow::createToolControls() {
    m_colorPanel = place(new ColorPanel(this), 408, 116, 152, 162);

    const auto radio = [this](const QString& caption, int x, int y, int w, const QString& hint) {
        auto* button = place(new QRadioButton(caption, this), x, y, w, 17, hint);
        button->setLayoutDirection(Qt::RightToLeft); // caption left of the button
        return button;
    };
    m_lineToolButton = radio(QStringLiteral("선"), 413, 8, 33, keyOf(m_commands.lineTool));
    m_ellipseToolButton = radio(QStringLiteral("타원"), 413, 24, 45, keyOf(m_commands.ellipseTool));
    m_rectangleToolButton =
        radio(QStringLiteral("사각형"), 413, 40, 57, keyOf(m_commands.rectangleTool));
    m_colorRectangleToolButton =
        radio(QStringLiteral("색 사각형"), 413, 56, 72, keyOf(m_commands.colorRectangleTool));
    m_fillToolButton =
        radio(QStringLiteral("색 채우기 (전체)"), 413, 72, 107, keyOf(m_commands.fillTool));
    m_lineToolButton->setChecked(true);

    m_penStyleBox =
        place(dropDownList(this,
                           {QStringLiteral("──────────"), QStringLiteral("──  ──  ──  ──"),
                            QStringLiteral("- - - - - - - - - - - -"),
                            QStringLiteral("― - ― - ― - ― -"), QStringLiteral("― - - ― - - ― - -"),
                            QStringLiteral("───  없음 ───"), QStringLiteral("───  내부 ───")},
                           0),
              408, 280, 107, 22, QStringLiteral("선 종류: ") + keyOf(m_commands.penStyleList));
}

void MainWindow::createExpandedControls() {
    // These lie right of and below the basic client area; the layouts uncover them.
    m_magnifier = place(new Magnifier(this, m_services->createScreenSource()), 565, 0, 161, 278);
    m_zoomBox =
        place(dropDownList(this,
                           {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"),
                            QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("75"),
                            QStringLiteral("100"), QStringLiteral("150"), QStringLiteral("200"),
                            QStringLiteral("250"), QStringLiteral("300"), QStringLiteral("400"),
                            QStringLiteral("500"), QStringLiteral("750"), QStringLiteral("1000")},
                           8),
              564, 280, 81, 22, QStringLiteral("확대 비율(％): ") + keyOf(m_commands.zoomList));
    m_magnifierButton = place(new QPushButton(this), 645, 279, 82, 24, keyOf(m_commands.magnifier));
    // The window starts with the caption of a running magnifier, stopped until a layout says.
    showMagnifierCaption(MagnifierCaption::Running);
    connectMagnifierControls();

    m_fileListView = place(new DataGrid(this), 0, ClientHeight, ClientWidth, FileListHeight,
                           QStringLiteral("삭제: Delete\r\n전체 삭제: Ctrl+Delete\r\n"
                                          "( 원본 삭제와는 관계가 없습니다. )"));
}

void MainWindow::applyTabOrder() {
    // Tab moves from the buttons under the canvas through the tools and the effects to the file
    // list and the size controls. The chain holds only the controls that take the focus, never a
    // panel around them: Qt would move a panel's children along with it. The tool buttons are
    // all in it, but only the selected one is a tab stop (connectToolControls); the canvas takes
    // the focus by a click and by the commands that hand it back, not by Tab.
    const std::vector<QWidget*> order = {m_saveBmpButton,
                                         m_saveJpgButton,
                                         m_exitButton,
                                         m_openButton,
                                         m_newButton,
                                         m_layoutButton,
                                         m_penWidthBox,
                                         m_openBasisLed,
                                         m_aboutButton,
                                         m_lineToolButton,
                                         m_ellipseToolButton,
                                         m_rectangleToolButton,
                                         m_colorRectangleToolButton,
                                         m_fillToolButton,
                                         m_invertBox,
                                         m_mirrorBox,
                                         m_flipBox,
                                         m_helpButton,
                                         m_brightnessSlider,
                                         m_colorPanel->defaultColorButton(),
                                         m_colorPanel,
                                         m_colorPanel->customColorButton(),
                                         m_penStyleBox,
                                         m_brushPatternBox,
                                         m_magnifier,
                                         m_zoomBox,
                                         m_magnifierButton,
                                         m_fileListButton,
                                         m_fileListView,
                                         m_widthSlider,
                                         m_heightSlider,
                                         m_sizeHandle};
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

bool MainWindow::focusNextPrevChild(bool next) {
    // Qt's walk would also stop at the controls that the layout cuts off beyond the window's
    // edge: Tab goes on to the next control that the window shows.
    QWidget* const from = focusWidget() ? focusWidget() : this;
    QWidget* candidate = from;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (isTabStop(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (candidate != from);
    return false;
}

bool MainWindow::isTabStop(const QWidget* widget) const {
    if (widget->window() != this || !(widget->focusPolicy() & Qt::TabFocus) ||
        widget->focusProxy() || !widget->isVisibleTo(this) || !widget->isEnabled())
        return false;
    const QRect shown = QRect(widget->mapTo(this, QPoint(0, 0)), widget->size()) & rect();
    return !shown.isEmpty();
}

void MainWindow::initializeState() {
    // Keyboard commands and the file list's wheel see every event of the window's own widgets
    // before it is delivered, and nothing of other windows or dialogs.
    m_windowEvents = new WidgetTreeFilter(this, this);
    m_baseHeight = frameGeometry().height(); // the height with the file list hidden
    enableControlCommands(width());
    updateTitles();

    m_magnifier->setZoomPercentage(m_zoomBox->currentText().toInt());
    showOpenOptions();
    // The canvas's surface, and the white picture it makes of an empty one, are ready before the
    // first frame: made during that paint, the new picture would have the canvas painted again.
    m_document->canvasSurface();
    m_strokes->setPenWidth(m_penWidthBox->currentText().toInt());
    m_widthSlider->setToolTip(QStringLiteral("넓이: ") + QString::number(m_canvasPanel->width()));
    m_heightSlider->setToolTip(QStringLiteral("높이: ") + QString::number(m_canvasPanel->height()));
    // Without a notification area the program simply runs without the icon.
    m_tray->showIcon();
    m_tray->showApplication();
}

// The available area leaves out task bars and docks. With an area of 1920 by 1040 at the origin
// the centre is 959, 519, and a window of 600 by 300 goes to 659, 369. The move comes before the
// window is shown, so it does not jump; without a screen the placing is left to the system.
void MainWindow::showCentered() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

// The window is activated again each time the user returns to it. Only the first activation moves
// the focus to the canvas; later ones leave it where the user had it. The flag is set before the
// call, so an activation arriving during it cannot run it twice.
bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !m_activatedOnce) {
        m_activatedOnce = true;
        onFirstActivation();
    }
    return QWidget::event(event);
}

// An icon is a value, so adding sizes to this copy changes neither the window's icon nor the
// tray's. Both have to be set again.
void MainWindow::completeStartUp() {
    QIcon icon = windowIcon();
    Artwork::addLargeApplicationIconSizes(icon);
    setWindowIcon(icon);
    m_tray->icon()->setIcon(icon);
}

void MainWindow::onFirstActivation() {
    m_canvasPanel->setFocus(Qt::ActiveWindowFocusReason);
}

// Returning true keeps the event from the widget it was meant for. Paint events are merely noticed
// and go on to be delivered; the flag is set before the timer is posted, so the many paints of the
// first frame start one completion, not several.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !m_startUpCompleted) {
        m_startUpCompleted = true;
        // Posted, so that it runs once the frame this paint belongs to is on the screen.
        QTimer::singleShot(0, this, [this] { completeStartUp(); });
    }
    // Keys are looked at before anything else. A shortcut's release consumed here does not reach
    // the file list, where it would also reload the current row.
    if (previewKeyEvent(watched, event))
        return true;
    return m_fileListCommands->takeWheel(watched, event) || QWidget::eventFilter(watched, event);
}

// The list is emptied before the window closes. Closing the window by its title bar goes straight
// to closeEvent and skips this step.
void MainWindow::exitProgram() {
    m_fileList->clear();
    close();
}

// The close is accepted without asking, so anything that must happen before the program ends
// belongs in onClose.
void MainWindow::closeEvent(QCloseEvent* event) {
    onClose();
    event->accept();
}

void MainWindow::onClose() {
    m_document->discardRestorePoint();
    // Stopped before the program is told to quit, so that events still arriving while the window
    // goes down do not start a command.
    m_windowEvents->stop();
    // Closing ends the program by every road: a window hidden in the tray, or one closed while
    // the tray menu is open, is no longer the last visible window that Qt's own rule waits for.
    QCoreApplication::quit();
}

void MainWindow::updateTitles() {
    setWindowTitle(WindowTitles::caption(*m_document));
    const QString title = WindowTitles::applicationTitle(*m_document);
    Application::setApplicationTitle(title);
    if (m_tray)
        m_tray->icon()->setToolTip(title);
}
