// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands: one action each, triggered by buttons and by KeyCommands on key
// release; the pen-width box's Enter and Esc.
#include "app/MainWindow.h"

#include "document/CanvasDocument.h"

#include "app/Application.h"
#include "app/EdgeClicker.h"
#include "app/KeyBindings.h"
#include "app/KeyCommands.h"
#include "app/TrayController.h"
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

#include <array>
#include <utility>

// Gathers the window's commands as named actions in m_actions, so that buttons, the tray menu and
// keys run the same handler. Buttons are connected to an action's trigger; keys arrive through
// previewKeyEvent, which offers them to KeyCommands first, and runKeyBinding finds the action by
// the name in the binding. The names are therefore the link between the key table, the buttons and
// the handlers, and must agree letter for letter. The controls and the tray controller must exist
// before the actions are created, and the actions before the buttons are connected.
void MainWindow::createActions() {
    const auto add = [this](const char* name, const char* text, auto handler) {
        auto* action = new QAction(QString::fromUtf8(text), this);
        action->setObjectName(QLatin1String(name));
        // The key from the key table, shown where the action is; commands run on key release
        // by the key table, so the action takes no shortcut of its own.
        action->setToolTip(action->text() + QLatin1Char(' ') + KeyBindings::shortcutText(name));
        // Handlers such as saveBmp throw on failure; the guarded wrapper stands between them and
        // Qt's signal delivery.
        connect(action, &QAction::triggered, this, Application::guarded(handler));
        addAction(action);
        m_actions.insert(QLatin1String(name), action);
        return action;
    };
    add("restoreAction", "실행 취소", [this] { restorePicture(); });
    // Checking the radio button is enough: its button group reports the change and
    // connectToolControls passes the tool on. Choosing the tool already in use changes nothing.
    add("lineToolAction", "선", [this] { m_lineToolButton->setChecked(true); });
    add("ellipseToolAction", "타원", [this] { m_ellipseToolButton->setChecked(true); });
    add("rectangleToolAction", "사각형", [this] { m_rectangleToolButton->setChecked(true); });
    add("colorRectangleToolAction", "색 사각형",
        [this] { m_colorRectangleToolButton->setChecked(true); });
    add("fillToolAction", "색 채우기 (전체)", [this] { m_fillToolButton->setChecked(true); });
    // click() flips the box and emits clicked as the mouse would; setChecked would not emit
    // clicked.
    add("invertAction", "색 반전", [this] { m_invertBox->click(); });
    add("mirrorAction", "좌우 대칭", [this] { m_mirrorBox->click(); });
    add("flipAction", "상하 대칭", [this] { m_flipBox->click(); });
    add("brightnessSliderAction", "밝기", [this] { m_edgeClicker->click(m_brightnessSlider); });
    add("minimumLayoutAction", "최소", [this] { showLayout(WindowLayout::Minimum); });
    add("basicLayoutAction", "기본", [this] { showLayout(WindowLayout::Basic); });
    add("expandedLayoutAction", "확대", [this] { showLayout(WindowLayout::Expanded); });
    add("aboutAction", "About", [this] { showAboutDialog(); });
    add("saveBmpAction", "비트맵 저장", [this] { saveBmp(); });
    add("copyAction", "복사", [this] { copyToClipboard(); });
    add("fileListAction", "열기(저장)파일 목록", [this] { toggleFileList(); });
    add("saveJpgAction", "JPG 저장", [this] { saveJpg(); });
    add("cycleLayoutAction", "모드", [this] { cycleLayout(); });
    add("newAction", "새로", [this] { newPicture(); });
    add("openAction", "열기", [this] { openPicture(); });
    add("penStyleListAction", "선 종류", [this] { m_edgeClicker->click(m_penStyleBox); });
    add("brushPatternListAction", "배경 종류", [this] { m_edgeClicker->click(m_brushPatternBox); });
    add("magnifierAction", "확대경", [this] { toggleMagnifier(); });
    add("openBasisAction", "그림판 기준", [this] { toggleOpenBasis(); });
    add("pasteAction", "붙여넣기", [this] {
        // Whatever the clipboard holds, a paste that fails says nothing.
        try {
            // Caught here, inside the handler, so the exception does not reach the guarded wrapper
            // that add puts around it.
            pasteFromClipboard();
        } catch (...) {
        }
    });
    add("penWidthBoxAction", "선 굵기", [this] { m_edgeClicker->click(m_penWidthBox); });
    add("exitAction", "끝내기", [this] { exitProgram(); });
    add("zoomListAction", "확대 비율(％)", [this] { m_edgeClicker->click(m_zoomBox); });

    // Buttons and the tray menu run the same commands as the keys.
    const auto triggers = [this](auto* control, auto signal, const char* name) {
        // value() gives a null pointer for a name that was not added, and the connection would
        // then fail, so these calls come after the add calls.
        connect(control, signal, m_actions.value(QLatin1String(name)), &QAction::trigger);
    };
    triggers(m_saveBmpButton, &QPushButton::clicked, "saveBmpAction");
    triggers(m_saveJpgButton, &QPushButton::clicked, "saveJpgAction");
    triggers(m_exitButton, &QPushButton::clicked, "exitAction");
    triggers(m_newButton, &QPushButton::clicked, "newAction");
    triggers(m_openButton, &QPushButton::clicked, "openAction");
    triggers(m_layoutButton, &QPushButton::clicked, "cycleLayoutAction");
    triggers(m_magnifierButton, &QPushButton::clicked, "magnifierAction");
    triggers(m_fileListButton, &FlatImageButton::clicked, "fileListAction");
    triggers(m_aboutButton, &FlatImageButton::clicked, "aboutAction");
    triggers(m_openBasisLed, &Led::clicked, "openBasisAction");
    // The tray menu's exit is the program's exit.
    triggers(m_tray->exitAction(), &QAction::triggered, "exitAction");
}

bool MainWindow::previewKeyEvent(QObject* watched, QEvent* event) {
    // The key table comes first: a key it claims does not reach the pen-width handling below. That
    // part looks at both the box and its line edit, since either can be the watched object.
    if (m_keyCommands->preview(watched, event))
        return true;
    // Enter and Esc typed into the pen-width box leave it for the canvas.
    if (event->type() != QEvent::KeyPress ||
        (watched != m_penWidthBox && watched != m_penWidthBox->lineEdit()))
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // Ctrl+Enter or Alt+Esc stay with the box; Shift is not tested, so Shift+Enter leaves it as
    // plain Enter does.
    if (keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const int typed = keyEvent->key();
    // Qt has separate codes for the main Return key and the keypad's Enter.
    if (typed != Qt::Key_Return && typed != Qt::Key_Enter && typed != Qt::Key_Escape)
        return false;
    leavePenWidthBox();
    // True claims the key, as for one taken by the key table.
    return true;
}

void MainWindow::runKeyBinding(const KeyBindings::Binding& binding) {
    // liveIn holds one bit per layout number. With liveIn 6, binary 110, layouts 1 and 2 run the
    // command, while layout 0 gives 6 & 1 = 0 and the key does nothing. Buttons trigger their
    // action directly and skip this test. The name must be a registered one, as the pointer found
    // is used unchecked.
    if (binding.liveIn & (1 << int(m_layout)))
        m_actions.value(QLatin1String(binding.action))->trigger();
}

void MainWindow::leavePenWidthBox() {
    // Only the focus moves. onPenWidthChanged has already applied the width while it was typed, so
    // Enter has nothing left to confirm and Esc does not bring back the old width.
    m_canvasPanel->setFocus(Qt::OtherFocusReason);
}
