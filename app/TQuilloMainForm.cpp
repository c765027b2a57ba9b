/*
 * Creates the main window's controls at fixed pixel positions, sets the starting state, and
 * handles the window's showing, closing and titles. The constructor runs createControls first,
 * which makes the widgets from bottom to top and then connects them, and after it FormCreate,
 * which reads their values into the starting state. From then until FormClose the window filters
 * the events of the whole application, for key commands, the file grid and the mouse wheel.
 * TrayHiddenWindows holds the windows that ShowApplication has to bring back. UpdateTitles derives
 * the titles and the suggested save names from CurrentFileName and the canvas size.
 */
#include "app/TQuilloMainForm.h"

#include "app/FileNameRules.h"
#include "app/QuilloApplication.h"
#include "canvas/BitmapGraphic.h"
#include "canvas/DrawingTool.h"
#include "canvas/PaintBox.h"
#include "canvas/PictureView.h"
#include "files/MemoryDB.h"
#include "magnifier/Magnifier.h"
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
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSystemTrayIcon>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Coordinates are relative to the widget's parent. The widget comes back with its own type, so
// creating, placing and assigning fit in one expression; an empty hint leaves the tool tip unset.
template <typename W> W* place(W* widget, int x, int y, int w, int h, const QString& hint = {}) {
    widget->setGeometry(x, y, w, h);
    if (!hint.isEmpty())
        widget->setToolTip(hint);
    return widget;
}

// A drop-down list without typing or completion.
QComboBox* dropDownList(QWidget* parent, const QStringList& items, int current) {
    // The index counts from 0 and must be set after the items are added, since an empty list has
    // no entry to select.
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentIndex(current);
    return box;
}

} // namespace

TQuilloMainForm::TQuilloMainForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QuilloMainForm"));
    // A fixed frame with a minimise button and no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    setWindowTitle(QStringLiteral("Quillo"));
    setWindowIcon(Artwork::applicationIcon());
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    setFont(font);

    // FormCreate reads widgets that createControls makes, such as MainPanel and ZoomComboBox, so
    // the two calls cannot change places.
    createControls();
    FormCreate();
}

TQuilloMainForm::~TQuilloMainForm() = default;

void TQuilloMainForm::createControls() {
    // Windowless controls lie below the windowed ones; Qt stacks siblings in creation order.
    BackGroundGradient = place(new MountGradient(this), -200, -200, 950, 710);
    // The gradient spans x from -200 to 750 and y from -200 to 510, so it also lies behind the
    // expanded controls: the magnifier ends at x = 726 and the grid at y = 428.
    BackGroundGradient->setStartColor(QColor(0, 0, 255));
    BackGroundGradient->setEndColor(QColor(0, 255, 255));

    HelpButton = place(new FlatImageButton(this), 541, 72, 17, 17,
                       QStringLiteral("[ 도움말 ]\r\n────────\r\n실행 취소: Esc\r\n"
                                      "복사: Ctrl+C\r\n붙여넣기: Ctrl+V"));
    HelpButton->setImage(QPixmap(QString::fromLatin1(Artwork::HelpGlyphPath)));

    FilesButton = place(new FlatImageButton(this), 391, 295, 15, 13,
                        QStringLiteral("열기(저장)파일 목록: Ctrl+F"));
    FilesButton->setImage(ImageStrip::image(10));

    createCanvas();

    // The three large buttons are 95 wide and start at x = 6, 102 and 198, which leaves one pixel
    // between them.
    SaveBmpButton = place(new QPushButton(QStringLiteral("비트맵 저장 (B)"), this), 6, 232, 95, 71,
                          QStringLiteral("Ctrl+B"));
    SaveJpgButton = place(new QPushButton(QStringLiteral("JPG 저장 (J)"), this), 102, 232, 95, 71,
                          QStringLiteral("Ctrl+J"));
    ExitButton = place(new QPushButton(QStringLiteral("끝내기 (X)"), this), 198, 232, 95, 71,
                       QStringLiteral("Ctrl+X"));
    connect(ExitButton, &QPushButton::clicked, this,
            QuilloApplication::guarded([this] { ExitButtonClick(); }));
    NewButton = place(new QPushButton(QStringLiteral("새로 (N)"), this), 347, 232, 54, 30,
                      QStringLiteral("Ctrl+N"));
    connect(NewButton, &QPushButton::clicked, this,
            QuilloApplication::guarded([this] { NewButtonClick(); }));
    OpenButton = place(new QPushButton(QStringLiteral("열기 (O)"), this), 294, 232, 54, 30,
                       QStringLiteral("Ctrl+O\r\n마우스 오른쪽: 열기 / 설정"));
    ModeButton = place(new QPushButton(QStringLiteral("기본 (M)"), this), 347, 261, 54, 42,
                       QStringLiteral("Ctrl+M\r\n최소: Ctrl+1\r\n기본: Ctrl+2\r\n확대: Ctrl+3"));
    // A dynamic property, found again by its name: asking for a misspelt name gives an invalid
    // QVariant, not a compile error.
    ModeButton->setProperty("tag", 1);
    {
        QPalette palette = ModeButton->palette();
        palette.setColor(QPalette::ButtonText, QColor(0, 0, 255));
        ModeButton->setPalette(palette);
    }

    // FormCreate turns the selected text into the pen width with toInt(), so the entries must be
    // bare whole numbers; an entry such as "30 px" would give 0.
    QStringList widths;
    for (int i = 1; i <= 20; ++i)
        widths << QString::number(i);
    widths << QStringLiteral("30") << QStringLiteral("40") << QStringLiteral("50")
           << QStringLiteral("75") << QStringLiteral("100") << QStringLiteral("200")
           << QStringLiteral("300") << QStringLiteral("400") << QStringLiteral("500");
    PenWidthComboBox =
        place(dropDownList(this, widths, 0), 296, 262, 50, 22, QStringLiteral("선 굵기: Ctrl+W"));
    // Being editable, the box also takes widths that are not listed. This call must come before
    // setCompleter, which Qt refuses on a box without an edit field; NoInsert then keeps typed
    // widths out of the list.
    PenWidthComboBox->setEditable(true);
    PenWidthComboBox->setCompleter(nullptr);
    PenWidthComboBox->setInsertPolicy(QComboBox::NoInsert);

    createEffectControls();
    createToolControls();

    // Made after the pen width box, so it covers that box's last two pixel rows, y = 282 and 283.
    // Its children are placed relative to it: the About button at (30, 1) appears at (326, 283) in
    // the window.
    LEDPanel = place(new QWidget(this), 296, 282, 50, 19);
    LEDPanel->setAutoFillBackground(true);
    {
        QPalette palette = LEDPanel->palette();
        palette.setColor(QPalette::Window, QColor(252, 252, 252));
        LEDPanel->setPalette(palette);
    }
    ImageSizeLED = place(new Led(LEDPanel), 4, 1, 16, 16, QStringLiteral("그림판 기준: Ctrl+U"));
    ImageSizeLED->setOnColor(QColor(0, 0, 255));
    ImageSizeLED->setOffColor(QColor(0, 255, 0));
    ImageSizeLED->setActive(true);
    AboutButton =
        place(new FlatImageButton(LEDPanel), 30, 1, 18, 18, QStringLiteral("About: Ctrl+A"));
    AboutButton->setImage(ImageStrip::image(0));

    createExpandedControls();

    SliderX = place(new ImageSlider(this), 0, 220, 400, 4, QStringLiteral("넓이:"));
    SliderX->setOrientation(Qt::Horizontal);
    SliderX->setRulerImage(QPixmap(QString::fromLatin1(Artwork::SliderXRulerPath)));
    SliderX->setKnobImage(QPixmap(QString::fromLatin1(Artwork::SliderXKnobPath)));
    // The range and position match the canvas's starting width of 400 and the slider is just as
    // long, so one unit is one pixel. SliderY does the same with the height of 220. A change to
    // the size in createCanvas needs matching changes here.
    SliderX->setMaximum(400);
    SliderX->setPosition(400);
    SliderX->setCursor(Qt::SizeHorCursor);
    SliderY = place(new ImageSlider(this), 400, 0, 4, 220, QStringLiteral("높이:"));
    SliderY->setOrientation(Qt::Vertical);
    SliderY->setRulerImage(QPixmap(QString::fromLatin1(Artwork::SliderYRulerPath)));
    SliderY->setKnobImage(QPixmap(QString::fromLatin1(Artwork::SliderYKnobPath)));
    SliderY->setMaximum(220);
    SliderY->setPosition(220);
    SliderY->setCursor(Qt::SizeVerCursor);

    // Sits at the lower right corner of the canvas, where the two sliders end.
    SizePanel = place(new SizeHandle(this), 400, 220, 8, 8);

    BrushStyleComboBox =
        place(dropDownList(this,
                           {QStringLiteral("■"), QStringLiteral("□"), QStringLiteral("▤"),
                            QStringLiteral("▥"), QStringLiteral("▧"), QStringLiteral("▨"),
                            QStringLiteral("▦"), QStringLiteral("▩")},
                           0),
              517, 280, 43, 21, QStringLiteral("배경 종류: Ctrl+R"));
    {
        QFont symbols(QStringLiteral("바탕"));
        symbols.setPixelSize(15);
        BrushStyleComboBox->setFont(symbols);
    }

    // Components without a place on the window.
    MemoryDB = new ::MemoryDB(this);
    createFileControls();
    // The icon stays invisible until show() is called, which FormCreate does if there is a
    // notification area. The tool tip set here is soon replaced by UpdateTitles.
    QuilloTrayIcon = new QSystemTrayIcon(Artwork::applicationIcon(), this);
    QuilloTrayIcon->setToolTip(QStringLiteral("Quillo"));

    // The connecting steps come after the widgets and the tray icon have been created, because a
    // connection needs an existing sender.
    connectToolControls();
    connectResizeControls();
    connectTrayAndAbout();
    connectGrid();
    connectLayoutControls();
    // Stays after all the creating steps: the list takes in widgets from several of them, and a
    // pointer not yet assigned could not be placed in the chain.
    applyTabOrder();
}

void TQuilloMainForm::createCanvas() {
    // The starting size of the canvas. The slider hints and the titles read it back from this
    // panel, and ScratchBitmap is created with the same size.
    MainPanel = place(new QWidget(this), 0, 0, 400, 220);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    MainPanel->setAutoFillBackground(true);
    {
        QPalette palette = MainPanel->palette();
        palette.setColor(QPalette::Window, Qt::white);
        MainPanel->setPalette(palette);
    }
    // A plain QWidget takes no focus by default. With ClickFocus a click can focus the canvas,
    // while the Tab key passes it by although applyTabOrder lists it first.
    MainPanel->setFocusPolicy(Qt::ClickFocus);

    // The view and the overlay fill the panel and follow its size; the overlay lies on top.
    auto* layers = new QGridLayout(MainPanel);
    // Without the zero margins, the style's default ones would set both layers in from the panel's
    // edge, and they would no longer match its size.
    layers->setContentsMargins(0, 0, 0, 0);
    layers->setSpacing(0);
    MyImage = new PictureView(MainPanel);
    MyPaintBox = new PaintBox(MyImage, MainPanel);
    // A grid layout lets several items share a cell, which gives the view and the overlay the same
    // geometry at each resize.
    layers->addWidget(MyImage, 0, 0);
    layers->addWidget(MyPaintBox, 0, 0);
    MyPaintBox->raise();
    MyPaintBox->setSurfaceFailureHandler([this] { ApplyPictureEffects(true, nullptr); });
}

void TQuilloMainForm::createEffectControls() {
    BrightSlider = place(new QSlider(Qt::Horizontal, this), 408, 89, 152, 24,
                         QStringLiteral("밝기(100): Shift+9"));
    // The range must come before the value: a QSlider's default maximum is 99, so 100 would be cut
    // down to 99.
    BrightSlider->setRange(0, 100);
    BrightSlider->setSingleStep(1);
    // A click on the track moves the knob one step towards it, as the keys do.
    BrightSlider->setPageStep(1);
    // Set before valueChanged is connected below, so the starting value does not run the effects
    // handler during construction.
    BrightSlider->setValue(100);

    InvertedCheckBox = place(new QCheckBox(QStringLiteral("색 반전"), this), 488, 8, 60, 17,
                             QStringLiteral("Shift+6"));
    MirroredCheckBox = place(new QCheckBox(QStringLiteral("좌우 대칭"), this), 488, 24, 72, 17,
                             QStringLiteral("Shift+7"));
    FlippedCheckBox = place(new QCheckBox(QStringLiteral("상하 대칭"), this), 488, 40, 72, 17,
                            QStringLiteral("Shift+8"));
    // `toggled` fires for a change by code as for a click, and only on a real change.
    for (QCheckBox* box : {InvertedCheckBox, MirroredCheckBox, FlippedCheckBox})
        connect(box, &QCheckBox::toggled, this,
                QuilloApplication::guarded([this, box] { InvertedCheckBoxClick(box); }));
    // The three check boxes and this slider share one handler; the argument tells it which control
    // has changed.
    connect(BrightSlider, &QSlider::valueChanged, this,
            QuilloApplication::guarded([this] { InvertedCheckBoxClick(BrightSlider); }));
}

void TQuilloMainForm::createToolControls() {
    // The member has the same name as its class and hides it here, so the leading :: is needed to
    // reach the type.
    ColorPanel = place(new ::ColorPanel(this), 408, 116, 152, 162);

    const auto radio = [this](const QString& caption, int x, int y, int w, const QString& hint) {
        auto* button = place(new QRadioButton(caption, this), x, y, w, 17, hint);
        button->setLayoutDirection(Qt::RightToLeft); // caption left of the button
        return button;
    };
    LineRadioButton = radio(QStringLiteral("선"), 413, 8, 33, QStringLiteral("Shift+1"));
    EllipseRadioButton = radio(QStringLiteral("타원"), 413, 24, 45, QStringLiteral("Shift+2"));
    RectangleRadioButton = radio(QStringLiteral("사각형"), 413, 40, 57, QStringLiteral("Shift+3"));
    FillRectRadioButton =
        radio(QStringLiteral("색 사각형"), 413, 56, 72, QStringLiteral("Shift+4"));
    FillColorRadioButton =
        radio(QStringLiteral("색 채우기 (전체)"), 413, 72, 107, QStringLiteral("Shift+5"));
    // Radio buttons with the same parent exclude one another, so these five form one group without
    // a QButtonGroup. Another radio button placed directly on this window would join it.
    LineRadioButton->setChecked(true);

    PenStyleComboBox =
        place(dropDownList(this,
                           {QStringLiteral("──────────"), QStringLiteral("──  ──  ──  ──"),
                            QStringLiteral("- - - - - - - - - - - -"),
                            QStringLiteral("― - ― - ― - ― -"), QStringLiteral("― - - ― - - ― - -"),
                            QStringLiteral("───  없음 ───"), QStringLiteral("───  내부 ───")},
                           0),
              408, 280, 107, 22, QStringLiteral("선 종류: Ctrl+P"));
}

void TQuilloMainForm::createExpandedControls() {
    // These lie right of and below the basic client area; the layouts uncover them.
    Zoom = place(new Magnifier(this), 565, 0, 161, 278);
    // Index 8, counted from 0, is "200", so FormCreate starts the magnifier at 200. As with the
    // pen widths, the text goes through toInt() and has to stay a bare number.
    ZoomComboBox =
        place(dropDownList(this,
                           {QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"),
                            QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("75"),
                            QStringLiteral("100"), QStringLiteral("150"), QStringLiteral("200"),
                            QStringLiteral("250"), QStringLiteral("300"), QStringLiteral("400"),
                            QStringLiteral("500"), QStringLiteral("750"), QStringLiteral("1000")},
                           8),
              564, 280, 81, 22, QStringLiteral("확대 비율(％): Ctrl+Z"));
    ZoomButton = place(new QPushButton(QStringLiteral("동작 (S)"), this), 645, 279, 82, 24,
                       QStringLiteral("Ctrl+S"));
    connectMagnifierControls();

    // Starts at y = 309, just below the button row, which ends at 303.
    FilesDBUltimGrid = place(new DataGrid(this), 0, 309, 564, 119,
                             QStringLiteral("삭제: Delete\r\n전체 삭제: Ctrl+Delete\r\n"
                                            "( 원본 삭제와는 관계가 없습니다. )"));
}

void TQuilloMainForm::applyTabOrder() {
    // In the order of the window definition's tab positions 0 to 27.
    const std::vector<QWidget*> order = {MainPanel,
                                         SaveBmpButton,
                                         SaveJpgButton,
                                         ExitButton,
                                         OpenButton,
                                         NewButton,
                                         ModeButton,
                                         PenWidthComboBox,
                                         LEDPanel,
                                         LineRadioButton,
                                         EllipseRadioButton,
                                         RectangleRadioButton,
                                         FillRectRadioButton,
                                         FillColorRadioButton,
                                         InvertedCheckBox,
                                         MirroredCheckBox,
                                         FlippedCheckBox,
                                         BrightSlider,
                                         ColorPanel,
                                         PenStyleComboBox,
                                         BrushStyleComboBox,
                                         Zoom,
                                         ZoomComboBox,
                                         ZoomButton,
                                         FilesDBUltimGrid,
                                         SliderX,
                                         SliderY,
                                         SizePanel};
    // Each call puts the second widget straight after the first, so the chain has to be built from
    // front to back: 28 widgets take 27 calls.
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Runs once, at the end of the constructor. The event filter goes in first and can be called
// during the later steps, so the widgets it uses must already exist. The window itself is not
// shown here on a normal start; showCentered does that.
void TQuilloMainForm::FormCreate() {
    // 1. The application-wide hook that sees every event before it is delivered.
    qApp->installEventFilter(this);
    // 2. The screen, held until the window closes.
    ScreenDC = QGuiApplication::primaryScreen();
    // 3. The window height with the file list hidden.
    BaseFormHeight = frameGeometry().height();
    // 4.-5.
    CurrentFileName = UntitledName;
    // Needs CurrentFileName from the line above and the canvas's size, so that the first titles
    // already carry both.
    UpdateTitles();
    // 6.-7.
    OpenAtCanvasSize = true;
    SizeHandleDragging = false;
    // 8.
    MemoryDB->Open();
    // 9.-10. Qt composes every widget's repaint off-screen already (the backing store), so the
    // window and its controls are double-buffered without further settings.
    // 11.
    ScratchBitmap = BitmapGraphic::whiteImage(MainPanel->width(), MainPanel->height());
    // 12.
    Zoom->setZoomPercentage(ZoomComboBox->currentText().toInt());
    // 13.
    MyImage->setProportional(pMenu8->isChecked());
    // 14.
    MyPaintBox->pen.penWidth = PenWidthComboBox->currentText().toInt();
    // 15.
    SliderX->setToolTip(QStringLiteral("넓이: ") + QString::number(MainPanel->width()));
    // Completes the bare label that createControls set: with the starting canvas the hint ends in
    // 220.
    SliderY->setToolTip(QStringLiteral("높이: ") + QString::number(MainPanel->height()));
    // 16. Without a notification area the program simply runs without the icon.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QuilloTrayIcon->show();
    // 17.
    ShowApplication();
}

// Centres on the area left free by the taskbar, and moves before showing so that the window does
// not jump. On a free area of 1920 x 1040 at the origin, whose centre is (959, 519), a window of
// 560 x 300 goes to (679, 369). Without a screen the position is left to the system.
void TQuilloMainForm::showCentered() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

void TQuilloMainForm::ShowApplication() {
    // Nothing is hidden or minimised at start; this brings the window back when it is. The
    // taskbar entry returns with the windows that hiding to the tray took away.
    std::vector<QWidget*> hidden;
    // Swapping empties the member before any window is shown, so a second or nested call finds
    // nothing left to restore.
    hidden.swap(TrayHiddenWindows);
    if (hidden.empty() && !isMinimized())
        return;
    // Both shows the main window and ends its minimised state, which is why the loop below skips
    // it.
    showNormal();
    QWidget* active = this;
    // A window may have been destroyed while it was hidden, leaving a dangling pointer in the
    // list. The search compares addresses only, and a pointer is used only after it has been found
    // among the living windows.
    const QWidgetList alive = QApplication::topLevelWidgets();
    for (QWidget* window : hidden) {
        if (window != this && alive.contains(window)) {
            window->show();
            active = window; // an About box open before hiding is on top again
        }
    }
    // The last window brought back gets the focus, or the main window if there was no other.
    active->raise();
    active->activateWindow();
}

// Acts on the first activation only, so later ones do not pull the focus away from the control
// that had it. The flag is set before FormActivate, so an activation arriving during that call
// would not run it again. The event still goes on to QWidget.
bool TQuilloMainForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !mActivatedOnce) {
        mActivatedOnce = true;
        FormActivate();
    }
    return QWidget::event(event);
}

void TQuilloMainForm::FormActivate() {
    MainPanel->setFocus(Qt::ActiveWindowFocusReason);
}

// Installed on the application, so it sees the events of each object in the main thread, the About
// box's included, and returning true keeps an event from its receiver. Keyboard commands come
// first, then the grid's key releases, then the wheel.
bool TQuilloMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (PreviewKeyEvent(watched, event))
        return true;
    // Key releases the keyboard commands left alone reach the grid's own handler.
    if (event->type() == QEvent::KeyRelease && watched == FilesDBUltimGrid) {
        auto* key = static_cast<QKeyEvent*>(event);
        // While a key is held down, Qt may report repeated releases marked as auto-repeat.
        // Skipping them runs the grid's handler once for each real release, not over and over
        // during a long press.
        if (!key->isAutoRepeat())
            QuilloApplication::runGuarded(
                [&] { FilesDBUltimGridKeyUp(key->key(), key->modifiers()); });
    }
    // The base class is asked only when the wheel forwarding did not take the event.
    return ForwardWheelToGrid(watched, event) || QWidget::eventFilter(watched, event);
}

void TQuilloMainForm::ExitButtonClick() {
    // Comes before close(), which sends the closeEvent that runs FormClose.
    MemoryDB->Close();
    close();
}

void TQuilloMainForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

// Undoes parts of FormCreate. The screen belongs to Qt, so the pointer is cleared and not deleted.
// Closing does not by itself destroy the window, so without the last line its filter would go on
// seeing the application's events.
void TQuilloMainForm::FormClose() {
    ScreenDC = nullptr;
    ScratchBitmap = QImage();
    qApp->removeEventFilter(this);
}

// Has to be called after each change of CurrentFileName or of the canvas size, as nothing here
// watches them.
void TQuilloMainForm::UpdateTitles() {
    // For "a.png" on a 400 x 220 canvas the caption is "a.png (400×220)" and the application title
    // "Quillo - a.png (400×220)". The multiplication sign is given by its code, so it does not
    // depend on the source file's encoding.
    const QString caption = CurrentFileName + QStringLiteral(" (") +
                            QString::number(MainPanel->width()) + QChar(0x00D7) +
                            QString::number(MainPanel->height()) + QLatin1Char(')');
    setWindowTitle(caption);
    ApplicationTitle = QStringLiteral("Quillo - ") + caption;
    QuilloApplication::setApplicationTitle(ApplicationTitle);
    // The check lets the titles be updated even when no tray icon has been created.
    if (QuilloTrayIcon)
        QuilloTrayIcon->setToolTip(ApplicationTitle);
    // Both suggestions come from the same file name and differ only in the extension asked for, so
    // the save dialogs keep in step with the open picture.
    SaveBmpDialogFileName = FileNameRules::changeFileExt(CurrentFileName, QStringLiteral(".bmp"));
    SaveJpgDialogFileName = FileNameRules::changeFileExt(CurrentFileName, QStringLiteral(".jpg"));
}
