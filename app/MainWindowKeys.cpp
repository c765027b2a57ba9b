// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands: one action each with its key, triggered by buttons and by
// KeyCommands on key release; the pen-width box's Enter and Esc.
#include "app/MainWindow.h"

#include "document/CanvasDocument.h"

#include "app/Application.h"
#include "app/EdgeClicker.h"
#include "app/KeyBindings.h"
#include "app/KeyCommands.h"
#include "app/TrayController.h"
#include "tools/DrawingTool.h"
#include "tools/StrokeController.h"
#include "widgets/FlatImageButton.h"
#include "widgets/Led.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

// Fills m_commands, the set of actions the rest of the window works with: connectCommands ties
// buttons to them and hands them to the key engine, enableControlCommands switches some off, and
// hints read their keys. It must therefore run before any of these. Handlers look up their
// controls only when triggered.
void MainWindow::createActions() {
    // Each command is one action with its key, the one place the key is written: the key
    // engine runs it on release, and every hint that names the key reads it from the action.
    const auto add = [this](QAction*& action, const char* name, const char* text, QKeySequence key,
                            auto handler) {
        // action is a reference to the field in m_commands, so this assignment is what fills the
        // field. The window owns the action.
        action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        // Must follow setShortcut, because shortcutText reads the key from the action.
        action->setToolTip(action->text() + QLatin1Char(' ') + KeyBindings::shortcutText(action));
        // The guard lets handlers such as saveBmp and openPicture throw: the exception is dealt
        // with there and doesn't escape into Qt.
        connect(action, &QAction::triggered, this, Application::guarded(handler));
    };
    // These build a modifier with a single key, so shift(Qt::Key_1) is Shift+1 and ctrl(Qt::Key_1)
    // is Ctrl+1. The tools and effects use Shift with digits, the layouts Ctrl with digits.
    const auto shift = [](Qt::Key key) { return QKeySequence(QKeyCombination(Qt::SHIFT, key)); };
    const auto ctrl = [](Qt::Key key) { return QKeySequence(QKeyCombination(Qt::CTRL, key)); };
    using Kind = DrawingTool::Kind;
    Commands& c = m_commands;
    add(c.restore, "restoreAction", "실행 취소", QKeySequence(Qt::Key_Escape),
        [this] { restorePicture(); });
    add(c.lineTool, "lineToolAction", "선", shift(Qt::Key_1),
        [this] { m_strokes->setTool(Kind::Line); });
    add(c.ellipseTool, "ellipseToolAction", "타원", shift(Qt::Key_2),
        [this] { m_strokes->setTool(Kind::Ellipse); });
    add(c.rectangleTool, "rectangleToolAction", "사각형", shift(Qt::Key_3),
        [this] { m_strokes->setTool(Kind::Rectangle); });
    add(c.colorRectangleTool, "colorRectangleToolAction", "색 사각형", shift(Qt::Key_4),
        [this] { m_strokes->setTool(Kind::FillRect); });
    add(c.fillTool, "fillToolAction", "색 채우기 (전체)", shift(Qt::Key_5),
        [this] { m_strokes->setTool(Kind::FillColor); });
    // The three effect toggles negate the document's current state rather than a check box, so
    // they hold even if a box hasn't been refreshed yet.
    add(c.invert, "invertAction", "색 반전", shift(Qt::Key_6),
        [this] { m_document->setInverted(!m_document->effects().inverted); });
    add(c.mirror, "mirrorAction", "좌우 대칭", shift(Qt::Key_7),
        [this] { m_document->setMirrored(!m_document->effects().mirrored); });
    add(c.flip, "flipAction", "상하 대칭", shift(Qt::Key_8),
        [this] { m_document->setFlipped(!m_document->effects().flipped); });
    // The slider takes the focus and steps towards its right end, as a click there does.
    add(c.brightnessSlider, "brightnessSliderAction", "밝기", shift(Qt::Key_9),
        [this] { m_edgeClicker->click(m_brightnessSlider); });
    // These go straight to one layout, while the cycle command below steps from the current one to
    // the next and wraps after the third.
    add(c.minimumLayout, "minimumLayoutAction", "최소", ctrl(Qt::Key_1),
        [this] { showLayout(WindowLayout::Minimum); });
    add(c.basicLayout, "basicLayoutAction", "기본", ctrl(Qt::Key_2),
        [this] { showLayout(WindowLayout::Basic); });
    add(c.expandedLayout, "expandedLayoutAction", "확대", ctrl(Qt::Key_3),
        [this] { showLayout(WindowLayout::Expanded); });
    add(c.about, "aboutAction", "About", ctrl(Qt::Key_A), [this] { showAboutDialog(); });
    add(c.saveBmp, "saveBmpAction", "비트맵 저장", ctrl(Qt::Key_B), [this] { saveBmp(); });
    add(c.copy, "copyAction", "복사", ctrl(Qt::Key_C), [this] { copyToClipboard(); });
    add(c.fileList, "fileListAction", "열기(저장)파일 목록", ctrl(Qt::Key_F),
        [this] { toggleFileList(); });
    add(c.saveJpg, "saveJpgAction", "JPG 저장", ctrl(Qt::Key_J), [this] { saveJpg(); });
    // The layout button's captions contain "(M)" as fixed text, and the magnifier button's "(S)".
    // A new key for either command needs new captions as well.
    add(c.cycleLayout, "cycleLayoutAction", "모드", ctrl(Qt::Key_M), [this] { cycleLayout(); });
    add(c.newPicture, "newAction", "새로", ctrl(Qt::Key_N), [this] { m_document->newPicture(); });
    add(c.open, "openAction", "열기", ctrl(Qt::Key_O), [this] { openPicture(); });
    // The drop-down lists open as a click on their arrow opens them.
    add(c.penStyleList, "penStyleListAction", "선 종류", ctrl(Qt::Key_P),
        [this] { m_edgeClicker->click(m_penStyleBox); });
    add(c.brushPatternList, "brushPatternListAction", "배경 종류", ctrl(Qt::Key_R),
        [this] { m_edgeClicker->click(m_brushPatternBox); });
    add(c.magnifier, "magnifierAction", "확대경", ctrl(Qt::Key_S), [this] { toggleMagnifier(); });
    // Changes the same option as the two basis items in the open menu, but without opening that
    // menu again.
    add(c.openBasis, "openBasisAction", "그림판 기준", ctrl(Qt::Key_U),
        [this] { toggleOpenBasis(); });
    add(c.paste, "pasteAction", "붙여넣기", ctrl(Qt::Key_V), [this] {
        // Whatever the clipboard holds, a paste that fails says nothing.
        try {
            // The inner catch swallows the exception before the guard around the handler can see
            // it; without it a failed paste would be treated like other command errors.
            pasteFromClipboard();
        } catch (...) {
        }
    });
    add(c.penWidthBox, "penWidthBoxAction", "선 굵기", ctrl(Qt::Key_W),
        [this] { m_edgeClicker->click(m_penWidthBox); });
    // inputDuringOpen recognises the exit key by comparing against this action, so the key can
    // change here without a change there.
    add(c.exit, "exitAction", "끝내기", ctrl(Qt::Key_X), [this] { exitProgram(); });
    add(c.zoomList, "zoomListAction", "확대 비율(％)", ctrl(Qt::Key_Z),
        [this] { m_edgeClicker->click(m_zoomBox); });
}

// The list the key engine receives. A command added in createActions but left out here would still
// work from a button, yet KeyCommands would never be told of it. Call it only after createActions
// has filled the fields.
QList<QAction*> MainWindow::Commands::all() const {
    return {restore,
            lineTool,
            ellipseTool,
            rectangleTool,
            colorRectangleTool,
            fillTool,
            invert,
            mirror,
            flip,
            brightnessSlider,
            minimumLayout,
            basicLayout,
            expandedLayout,
            about,
            saveBmp,
            copy,
            fileList,
            saveJpg,
            cycleLayout,
            newPicture,
            open,
            penStyleList,
            brushPatternList,
            magnifier,
            openBasis,
            paste,
            penWidthBox,
            exit,
            zoomList};
}

// Needs the actions from createActions, and the buttons, the LED, the tray controller and the
// listed controls to exist already.
void MainWindow::connectCommands() {
    // Buttons and the tray menu run the same commands as the keys.
    const auto triggers = [this](auto* control, auto signal, QAction* command) {
        // Going through trigger, not the handler, means a disabled action stays silent whichever
        // control asks for it.
        connect(control, signal, command, &QAction::trigger);
    };
    triggers(m_saveBmpButton, &QPushButton::clicked, m_commands.saveBmp);
    triggers(m_saveJpgButton, &QPushButton::clicked, m_commands.saveJpg);
    triggers(m_exitButton, &QPushButton::clicked, m_commands.exit);
    triggers(m_newButton, &QPushButton::clicked, m_commands.newPicture);
    triggers(m_openButton, &QPushButton::clicked, m_commands.open);
    triggers(m_layoutButton, &QPushButton::clicked, m_commands.cycleLayout);
    triggers(m_magnifierButton, &QPushButton::clicked, m_commands.magnifier);
    triggers(m_fileListButton, &FlatImageButton::clicked, m_commands.fileList);
    triggers(m_aboutButton, &FlatImageButton::clicked, m_commands.about);
    triggers(m_openBasisLed, &Led::clicked, m_commands.openBasis);
    // The tray menu's exit is the program's exit.
    triggers(m_tray->exitAction(), &QAction::triggered, m_commands.exit);

    // The commands that reach a control run only where the layout shows the control.
    m_controlCommands = {{m_commands.brightnessSlider, m_brightnessSlider},
                         {m_commands.penStyleList, m_penStyleBox},
                         {m_commands.brushPatternList, m_brushPatternBox},
                         {m_commands.penWidthBox, m_penWidthBox},
                         {m_commands.zoomList, m_zoomBox}};
    // previewKeyEvent and inputDuringOpen use this pointer without a check, so neither may run
    // before this line.
    m_keyCommands = new KeyCommands(this, m_services.get(), this);
    m_keyCommands->setCommands(m_commands.all());
}

// True means the event has been dealt with. The key engine gets the first look, which matters for
// Esc: it is also the restore command's key, so the pen-width box's rule applies only when the
// engine lets the press pass.
bool MainWindow::previewKeyEvent(QObject* watched, QEvent* event) {
    if (m_keyCommands->preview(watched, event))
        return true;
    // Enter and Esc typed into the pen-width box leave it for the canvas.
    if (event->type() != QEvent::KeyPress ||
        (watched != m_penWidthBox && watched != m_penWidthBox->lineEdit()))
        return false;
    // The cast is valid because everything but a KeyPress has returned above.
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // Ctrl and Alt combinations are left alone. Shift isn't tested, so Shift+Enter leaves the box
    // just as Enter does.
    if (keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const int typed = keyEvent->key();
    // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are needed.
    if (typed != Qt::Key_Return && typed != Qt::Key_Enter && typed != Qt::Key_Escape)
        return false;
    leavePenWidthBox();
    // Reported as handled, so the press isn't passed on for the box to act on as well.
    return true;
}

// Only the focus moves; the text in the box is neither read nor reset here, so Enter and Esc have
// the same effect.
void MainWindow::leavePenWidthBox() {
    m_canvasPanel->setFocus(Qt::OtherFocusReason);
}
