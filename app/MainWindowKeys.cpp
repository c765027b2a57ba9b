// The main window's keyboard commands: the shortcut tables, the synthesized edge click and the
// pen-width box's Enter and Esc.
#include "app/MainWindow.h"

#include "document/CanvasDocument.h"

#include "app/Application.h"
#include "magnifier/Magnifier.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <array>
#include <utility>

namespace {

constexpr int EscKey = 27;

// Letters by their place on a US keyboard, as evdev codes + 8: for layouts whose letters are
// not Latin, so that Ctrl+C stays on the key where C is on a US keyboard.
constexpr std::array<std::pair<quint32, char>, 26> EvdevLetters = {{
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'}, {29, 'Y'}, {30, 'U'},
    {31, 'I'}, {32, 'O'}, {33, 'P'}, {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'},
    {42, 'G'}, {43, 'H'}, {44, 'J'}, {45, 'K'}, {46, 'L'}, {52, 'Z'}, {53, 'X'},
    {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'},
}};
// The digit row's 1 to 9 as evdev codes + 8.
constexpr quint32 EvdevDigitOne = 10;

// What Shift makes of the digits 1 to 9 on a US keyboard, for events without a scan code.
constexpr std::array<int, 9> UsShiftedDigits = {
    Qt::Key_Exclam,      Qt::Key_At,        Qt::Key_NumberSign, Qt::Key_Dollar,    Qt::Key_Percent,
    Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,   Qt::Key_ParenLeft,
};

bool isLatinLetter(int qtKey) {
    return qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z;
}

// A letter of another script (Hangul, Cyrillic, Greek, …): Qt names such keys by their character.
bool isOtherLetter(int qtKey) {
    return qtKey >= 0x80 && qtKey < 0x110000 && QChar::isLetter(char32_t(qtKey));
}

bool platformGivesEvdevScanCodes() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

} // namespace

int MainWindow::shortcutKeyCode(int qtKey, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                                bool evdevScanCodes) {
    if (qtKey == Qt::Key_Escape)
        return EscKey;
    if (evdevScanCodes && scanCode != 0) {
        // The digit row is the digit row in every layout, shifted or not; keypad digits have
        // scan codes of their own and so never get here.
        if (scanCode >= EvdevDigitOne && scanCode < EvdevDigitOne + 9)
            return '1' + int(scanCode - EvdevDigitOne);
        if (isLatinLetter(qtKey))
            return qtKey;
        if (isOtherLetter(qtKey)) {
            for (const auto& [code, letter] : EvdevLetters)
                if (code == scanCode)
                    return letter;
        }
        return 0;
    }
    if (modifiers & Qt::KeypadModifier)
        return 0;
    if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9)
        return qtKey;
    for (size_t i = 0; i < UsShiftedDigits.size(); ++i)
        if (UsShiftedDigits[i] == qtKey)
            return '1' + int(i);
    if (isLatinLetter(qtKey))
        return qtKey;
    return 0;
}

bool MainWindow::isOurKeyEvent(QWidget* target) const {
    const QWidget* window = target->window();
    // The open list of one of our combo boxes, or one of our menus, counts as the window: the
    // keys typed there are the window's keys.
    if (window != this && !(window->windowType() == Qt::Popup && window->parentWidget() &&
                            window->parentWidget()->window() == this))
        return false;
    // While a modal box (About, a dialog, an error message) is up, its keys are its own.
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == this;
}

bool MainWindow::previewKeyEvent(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    if (!isOurKeyEvent(target))
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);

    if (type == QEvent::KeyPress) {
        if (target != m_penWidthBox && target != m_penWidthBox->lineEdit())
            return false;
        if (keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        QChar typed;
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter)
            typed = QChar(13);
        else if (keyEvent->key() == Qt::Key_Escape)
            typed = QChar(EscKey);
        else
            return false;
        onPenWidthBoxKeyPress(m_penWidthBox, typed);
        return typed.isNull();
    }

    static const bool evdevScanCodes = platformGivesEvdevScanCodes();
    int key = shortcutKeyCode(keyEvent->key(), keyEvent->modifiers(), keyEvent->nativeScanCode(),
                              evdevScanCodes);
    if (key == 0)
        return false;
    const Qt::KeyboardModifiers shift = keyEvent->modifiers();
    // A held key runs its command once, at the real release; the repeats' releases that X11
    // sends in between are swallowed like the real one, so no control sees a shortcut's release.
    if (keyEvent->isAutoRepeat())
        return bool(shortcutCommand(key, shift));
    // An error of a command is shown here, where the key is consumed, and never unwinds
    // through the toolkit's event delivery.
    Application::runGuarded([&] { handleKeyRelease(watched, key, shift); });
    return key == 0;
}

void MainWindow::handleKeyRelease(QObject*, int& key, Qt::KeyboardModifiers shift) {
    const std::function<void()> command = shortcutCommand(key, shift);
    if (!command)
        return;
    // Consumed before it runs, also when the layout leaves it nothing to do.
    key = 0;
    command();
}

std::function<void()> MainWindow::shortcutCommand(int key, Qt::KeyboardModifiers shift) {
    const int layout = m_layoutButton->property("tag").toInt();
    const bool toolAreaShown = layout == 1 || layout == 2;
    const bool magnifierShown = layout == 2;
    const auto clickEdge = [this](bool shown, QWidget* control) -> std::function<void()> {
        if (!shown)
            return [] {};
        return [this, control] { clickControlEdge(control); };
    };
    const auto chooseLayout = [this](int before) {
        return [this, before] {
            m_layoutButton->setProperty("tag", before);
            cycleLayout();
        };
    };

    if (key == EscKey)
        return [this] { restorePicture(); };

    if (shift & Qt::ShiftModifier) {
        // Ctrl is not looked at: Ctrl+Shift+1 is Shift+1.
        switch (key) {
        case '1':
            return [this] { m_lineToolButton->setChecked(true); };
        case '2':
            return [this] { m_ellipseToolButton->setChecked(true); };
        case '3':
            return [this] { m_rectangleToolButton->setChecked(true); };
        case '4':
            return [this] { m_colorRectangleToolButton->setChecked(true); };
        case '5':
            return [this] { m_fillToolButton->setChecked(true); };
        case '6':
            return [this] { m_invertBox->click(); };
        case '7':
            return [this] { m_mirrorBox->click(); };
        case '8':
            return [this] { m_flipBox->click(); };
        case '9':
            return clickEdge(toolAreaShown, m_brightnessSlider);
        default:
            return {};
        }
    }

    if (shift & Qt::ControlModifier) {
        switch (key) {
        case '1':
            return chooseLayout(2); // the cycle's next is the minimum layout
        case '2':
            return chooseLayout(0);
        case '3':
            return chooseLayout(1);
        case 'A':
            return [this] { showAboutDialog(); };
        case 'B':
            return [this] { saveBmp(); };
        case 'C':
            return [this] { copyToClipboard(); };
        case 'F':
            return [this] { toggleFileList(); };
        case 'J':
            return [this] { saveJpg(); };
        case 'M':
            return [this] { cycleLayout(); };
        case 'N':
            return [this] { newPicture(); };
        case 'O':
            return [this] { openPicture(); };
        case 'P':
            return clickEdge(toolAreaShown, m_penStyleBox);
        case 'R':
            return clickEdge(toolAreaShown, m_brushPatternBox);
        case 'S':
            return [this] { toggleMagnifier(); };
        case 'U':
            return [this] { toggleOpenBasis(); };
        case 'V':
            return [this] {
                // Whatever the clipboard holds, a paste that fails says nothing.
                try {
                    pasteFromClipboard();
                } catch (...) {
                }
            };
        case 'W':
            return clickEdge(true, m_penWidthBox);
        case 'X':
            return [this] { exitProgram(); };
        case 'Z':
            return clickEdge(magnifierShown, m_zoomBox);
        default:
            return {};
        }
    }
    return {};
}

void MainWindow::clickControlEdge(QWidget* control) {
    ScreenSource& screen = m_magnifier->screenSource();
    m_savedCursorPos = screen.cursorPos();
    m_anchor = mapToGlobal(QPoint(0, 0));
    // 10 pixels in from the right edge and down from the top: a combo box's arrow, the right
    // end of the slider's track.
    const QPoint clientPoint =
        control->mapTo(this, QPoint(0, 0)) + QPoint(control->width() - 10, 10);
    const QPoint screenPoint = m_anchor + clientPoint;
    screen.setCursorPos(screenPoint);
    postEdgeClick(control, clientPoint, screenPoint);
    screen.setCursorPos(m_savedCursorPos);
}

void MainWindow::postEdgeClick(QWidget* control, QPoint clientPoint, QPoint screenPoint) {
    // Queued: the click reaches the control after the key handler has returned, as injected
    // input would.
    QPointer<QWidget> guard = control;
    QMetaObject::invokeMethod(
        this,
        [this, guard, clientPoint, screenPoint] {
            if (!guard)
                return;
            QWidget* control = guard;
            Application::runGuarded([&] {
                QWidget* target = control->childAt(control->mapFrom(this, clientPoint));
                if (!target)
                    target = control;
                // A synthesized press does not move the focus as a real one does.
                for (QWidget* w = target; w; w = w->parentWidget()) {
                    if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
                        w->setFocus(Qt::MouseFocusReason);
                        break;
                    }
                    if (w == control)
                        break;
                }
                const QPointF local = target->mapFrom(this, clientPoint);
                QPointer<QWidget> alive = target;
                QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(clientPoint),
                                  QPointF(screenPoint), Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(target, &press);
                if (alive) {
                    QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(clientPoint),
                                        QPointF(screenPoint), Qt::LeftButton, Qt::NoButton,
                                        Qt::NoModifier);
                    QApplication::sendEvent(target, &release);
                }
            });
        },
        Qt::QueuedConnection);
}

void MainWindow::onPenWidthBoxKeyPress(QObject*, QChar& key) {
    if (key != QChar(13) && key != QChar(EscKey))
        return;
    key = QChar();
    m_canvasPanel->setFocus(Qt::OtherFocusReason);
}
