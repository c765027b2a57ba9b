// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AboutDialog.h"

#include "app/Application.h"
#include "app/MainWindow.h"
#include "widgets/ArtworkPaths.h"
#include "widgets/GradientLabel.h"
#include "widgets/MountGradient.h"
#include "widgets/PlatformLimits.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QWindow>

#ifndef QUILLO_MAKER_EMAIL
// Both macros stand in only when the build sets no value of its own. A value must be a string
// literal, because QStringLiteral takes it at compile time.
#define QUILLO_MAKER_EMAIL "maker@example.org"
#endif
#ifndef QUILLO_MAKER_HOMEPAGE
#define QUILLO_MAKER_HOMEPAGE "https://example.org/"
#endif

namespace {

const char* const AboutPicturePath = ":/images/about.jpg"; // 178 x 182

// The size is in pixels, not points, so the text keeps fitting the fixed label rectangles whatever
// the screen's DPI.
QFont arial(int pixelSize, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

GradientLabel* label(QWidget* parent, const QString& text, const QRect& geometry, int pixelSize,
                     bool bold, const QColor& start) {
    auto* l = new GradientLabel(text, parent);
    l->setGeometry(geometry);
    l->setFont(arial(pixelSize, bold));
    l->setStartColor(start);
    return l;
}

} // namespace

QString AboutDialog::makerEmail() {
    return QStringLiteral(QUILLO_MAKER_EMAIL);
}

QString AboutDialog::makerHomePage() {
    return QStringLiteral(QUILLO_MAKER_HOMEPAGE);
}

// Children created later lie above earlier ones, so the order of creation here decides what is
// seen and which widget gets the mouse. Each child has the box as parent and is deleted with it.
AboutDialog::AboutDialog(MainWindow* owner)
    : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint), m_owner(owner) {
    setObjectName(QStringLiteral("aboutDialog"));
    // Modal to the main window only, so the tray icon keeps working while the box is up.
    setWindowModality(Qt::WindowModal);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(arial(11, false));

    m_gradient = new MountGradient(this);
    m_gradient->setGeometry(0, 0, ClientWidth, ClientHeight);
    m_gradient->setStartColor(QColor(0, 0, 0));
    m_gradient->setEndColor(QColor(0, 0, 255));

    // Kept ahead of the QPixmap below, which loads from the resource path at once; a failed load
    // would give a null pixmap and an empty label.
    Artwork::ensureLoaded();
    m_picture = new QLabel(this);
    // The 178 x 182 image is squeezed into 161 x 169, about 90% of its width but 93% of its
    // height.
    m_picture->setGeometry(0, 0, 161, 169);
    m_picture->setScaledContents(true); // stretched, proportions not kept
    m_picture->setPixmap(QPixmap(QString::fromLatin1(AboutPicturePath)));

    const QColor grey(128, 128, 128);
    m_welcomeLabel =
        label(this, QStringLiteral("Welcome to"), QRect(170, 30, 142, 25), 16, true, grey);
    m_makerLabel =
        label(this, QStringLiteral("Telvari Program"), QRect(170, 52, 142, 25), 19, true, grey);
    m_emailLabel = label(this, makerEmail(), QRect(170, 147, 142, 20), 13, false, HomePageColor);

    // Lies above the picture and the first labels, so a press almost anywhere starts a drag.
    m_bevel = new QWidget(this);
    m_bevel->setGeometry(0, 0, ClientWidth, ClientHeight);
    // The filter brings the bevel's mouse events to eventFilter(), which turns them into a drag.
    // The e-mail label lies beneath the bevel, so a press there drags too.
    m_bevel->installEventFilter(this);

    m_programLabel =
        label(this, QStringLiteral("Quillo"), QRect(170, 80, 142, 25), 21, true, QColor(0, 255, 0));
    // This label lies above the bevel and gets the mouse itself, so it needs the filter as well to
    // drag the box.
    m_programLabel->installEventFilter(this);

    m_homePageLabel =
        label(this, makerHomePage(), QRect(170, 130, 142, 20), 13, false, HomePageColor);
    m_homePageLabel->setMouseTracking(true); // the hover look needs moves without a button
    m_homePageLabel->installEventFilter(this);
    connect(m_homePageLabel, &GradientLabel::clicked, this,
            Application::guarded([this] { openHomePage(); }));

    m_closeButton = new QPushButton(QStringLiteral("닫기 (Esc)"), this);
    m_closeButton->setGeometry(235, 175, 75, 25);
    m_closeButton->setFocus(); // the only tab stop, and so first in the tab order
    connect(m_closeButton, &QPushButton::clicked, this,
            Application::guarded([this] { closeDialog(); }));

    // Key preview: key releases reach the box before the focused control.
    m_closeButton->installEventFilter(this);

    // Tests and accessibility tools find the box's parts by these names.
    const std::pair<QObject*, const char*> parts[] = {
        {m_gradient, "gradient"},         {m_picture, "picture"},
        {m_welcomeLabel, "welcomeLabel"}, {m_makerLabel, "makerLabel"},
        {m_emailLabel, "emailLabel"},     {m_bevel, "bevel"},
        {m_programLabel, "programLabel"}, {m_homePageLabel, "homePageLabel"},
        {m_closeButton, "closeButton"},
    };
    for (const auto& [part, name] : parts)
        part->setObjectName(QLatin1String(name));
}

// The box must be created with new, since closing it deletes it. Centring example: an owner at
// left 100 and 800 wide puts the box at 100 + (800 - 334) / 2 = 333.
void AboutDialog::showModal() {
    const QRect owner = m_owner->frameGeometry();
    move(owner.left() + (owner.width() - width()) / 2,
         owner.top() + (owner.height() - height()) / 2);
    QEventLoop loop;
    // Waiting for destroyed, not for the close, makes the return mean that the box is gone. The
    // loop is a local, so it outlives the box, and its own event processing carries out the
    // deferred deletion.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    loop.exec(QEventLoop::DialogExec);
    // `this` may be gone here.
}

void AboutDialog::closeEvent(QCloseEvent* event) {
    onClose();
    event->accept();
}

void AboutDialog::onClose() {
    // Qt tests this attribute after the close event has been handled, so setting it during that
    // event is early enough.
    setAttribute(Qt::WA_DeleteOnClose);
}

void AboutDialog::keyReleaseEvent(QKeyEvent* event) {
    if (handleKeyRelease(event->key()))
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}

// Both the event filter and keyReleaseEvent() end up here. Keys other than Escape return false and
// go on to the focused control.
bool AboutDialog::handleKeyRelease(int key) {
    if (key != Qt::Key_Escape)
        return false;
    closeDialog();
    return true;
}

void AboutDialog::closeDialog() {
    // The button and Escape both go through close(), and so through closeEvent(), which arranges
    // the deletion that showModal() waits for.
    close();
}

void AboutDialog::openHomePage() {
    // The address is the only thing handed over; no shell is involved. The result is not looked at.
    QDesktopServices::openUrl(QUrl::fromUserInput(makerHomePage()));
}

// Runs again for each mouse move over the label, so it sets fixed values and never toggles;
// onHomePageLeft() undoes both changes.
void AboutDialog::onHomePageHovered() {
    m_homePageLabel->setStartColor(HomePageHoverColor);
    QFont font = m_homePageLabel->font();
    font.setUnderline(true);
    m_homePageLabel->setFont(font);
}

void AboutDialog::onHomePageLeft() {
    m_homePageLabel->setStartColor(HomePageColor);
    QFont font = m_homePageLabel->font();
    font.setUnderline(false);
    m_homePageLabel->setFont(font);
}

void AboutDialog::onDragPressed(const QPoint& cursor) {
    // Where the compositor alone places windows, it moves the box for the rest of the drag.
    if (!PlatformLimits::canPlaceWindows() && windowHandle() && windowHandle()->startSystemMove())
        return;
    // Reached also when the system move is refused. When it is accepted, m_dragging stays unset
    // and onDragMoved() does nothing.
    m_dragCursorPos = cursor;
    m_dragging = true;
}

void AboutDialog::onDragMoved(const QPoint& cursor) {
    if (!m_dragging)
        return;
    // Moves by the step since the last event: a cursor going from (300, 200) to (305, 198) takes a
    // box at (100, 100) to (105, 98). The position is then stored, or the next step would count
    // this one again.
    move(pos() + (cursor - m_dragCursorPos));
    m_dragCursorPos = cursor;
}

void AboutDialog::onDragReleased() {
    m_dragging = false;
}

// Returning true keeps an event from the watched widget. Key releases are tested first, whichever
// widget is watched, then the link's hover, then the drag.
bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (handleKeyRelease(key->key())) {
            key->accept();
            return true;
        }
        return false;
    }
    if (watched == m_homePageLabel) {
        if (event->type() == QEvent::MouseMove)
            Application::runGuarded([this] { onHomePageHovered(); });
        else if (event->type() == QEvent::Leave)
            Application::runGuarded([this] { onHomePageLeft(); });
        return false; // the label still sees its press and release for the click
    }
    if (watched != m_bevel && watched != m_programLabel)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second quick press, so without this case that press
    // would start no drag.
    case QEvent::MouseButtonDblClick: {
        const QPoint cursor = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        Application::runGuarded([this, cursor] { onDragPressed(cursor); });
        return true;
    }
    case QEvent::MouseMove: {
        // Global coordinates are needed because the box moves under the cursor, which would shift
        // local ones.
        const QPoint cursor = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        Application::runGuarded([this, cursor] { onDragMoved(cursor); });
        return true;
    }
    case QEvent::MouseButtonRelease:
        Application::runGuarded([this] { onDragReleased(); });
        return true;
    // Painting and all other events pass through to the widget untouched.
    default:
        return false;
    }
}
