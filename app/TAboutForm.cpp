/*
 * Builds the borderless About box from labels at fixed pixel positions, runs it in a nested event
 * loop, and handles dragging, hover and Escape itself. The constructor stacks the children in
 * creation order, so those made after the bevel receive their own mouse events, and eventFilter
 * passes these on to the handlers below. The drag state is split: Tag says whether a drag is on,
 * while the last cursor position is kept in the owner. Escape and the button both end in close();
 * closeEvent then marks the box for deletion, and its destroyed signal lets ShowModal return.
 */
#include "app/TAboutForm.h"

#include "app/QuilloApplication.h"
#include "app/TQuilloMainForm.h"
#include "widgets/ArtworkPaths.h"
#include "widgets/GradientLabel.h"
#include "widgets/MountGradient.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#ifndef QUILLO_MAKER_EMAIL
#define QUILLO_MAKER_EMAIL "maker@example.org"
#endif
#ifndef QUILLO_MAKER_HOMEPAGE
#define QUILLO_MAKER_HOMEPAGE "https://example.org/"
#endif

namespace {

const char* const AboutPicturePath = ":/images/about.jpg"; // 178 x 182

// The size is in pixels, not points, so the text keeps fitting the fixed label rectangles whatever
// the screen's font resolution.
QFont arial(int pixelSize, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// The new label is a child of parent, which deletes it. Only the start colour is set here; the
// other end of the gradient stays at the widget's default.
GradientLabel* label(QWidget* parent, const QString& text, const QRect& geometry, int pixelSize,
                     bool bold, const QColor& start) {
    auto* l = new GradientLabel(text, parent);
    l->setGeometry(geometry);
    l->setFont(arial(pixelSize, bold));
    l->setStartColor(start);
    return l;
}

} // namespace

QString TAboutForm::makerEmail() {
    // QStringLiteral works at compile time, so a build that defines the macro itself must give it
    // a quoted string literal.
    return QStringLiteral(QUILLO_MAKER_EMAIL);
}

QString TAboutForm::makerHomePage() {
    return QStringLiteral(QUILLO_MAKER_HOMEPAGE);
}

// The owner must not be null: ShowModal and the drag handlers use mOwner without a check.
// Qt::Dialog makes the box a window of its own although it has a parent.
TAboutForm::TAboutForm(TQuilloMainForm* owner)
    : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint), mOwner(owner) {
    setObjectName(QStringLiteral("AboutForm"));
    // Modal to the main window only, so the tray icon keeps working while the box is up.
    setWindowModality(Qt::WindowModal);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(arial(11, false));

    AboutGradient = new MountGradient(this);
    AboutGradient->setGeometry(0, 0, ClientWidth, ClientHeight);
    AboutGradient->setStartColor(QColor(0, 0, 0));
    AboutGradient->setEndColor(QColor(0, 0, 255));

    Artwork::ensureLoaded();
    Image1 = new QLabel(this);
    // The 178 x 182 picture is squeezed to about 90 % of its width and 93 % of its height.
    Image1->setGeometry(0, 0, 161, 169);
    Image1->setScaledContents(true); // stretched, proportions not kept
    Image1->setPixmap(QPixmap(QString::fromLatin1(AboutPicturePath)));

    const QColor grey(128, 128, 128);
    WelcomeLabel =
        label(this, QStringLiteral("Welcome to"), QRect(170, 30, 142, 25), 16, true, grey);
    TelvariLabel =
        label(this, QStringLiteral("Telvari Program"), QRect(170, 52, 142, 25), 19, true, grey);
    EmailLabel = label(this, makerEmail(), QRect(170, 147, 142, 20), 13, false, HomePageColor);

    // Lies above the picture and the first labels, so a press almost anywhere starts a drag.
    AboutBevel = new QWidget(this);
    AboutBevel->setGeometry(0, 0, ClientWidth, ClientHeight);
    AboutBevel->installEventFilter(this);

    ProgramLabel =
        label(this, QStringLiteral("Quillo"), QRect(170, 80, 142, 25), 21, true, QColor(0, 255, 0));
    // This label lies above the bevel and would take the presses on itself, so it gets the same
    // filter to start a drag as well.
    ProgramLabel->installEventFilter(this);

    HomePageLabel =
        label(this, makerHomePage(), QRect(170, 130, 142, 20), 13, false, HomePageColor);
    HomePageLabel->setMouseTracking(true); // the hover look needs moves without a button
    HomePageLabel->installEventFilter(this);
    connect(HomePageLabel, &GradientLabel::clicked, this,
            QuilloApplication::guarded([this] { HomePageLabelClick(); }));

    CloseButton = new QPushButton(QStringLiteral("닫기 (Esc)"), this);
    CloseButton->setGeometry(235, 175, 75, 25);
    CloseButton->setFocus(); // the only tab stop, and so first in the tab order
    connect(CloseButton, &QPushButton::clicked, this,
            QuilloApplication::guarded([this] { CloseButtonClick(); }));

    // Key preview: key releases reach the box before the focused control.
    CloseButton->installEventFilter(this);
}

void TAboutForm::ShowModal() {
    // The frame geometry includes the title bar, so the box is centred on the whole window. A
    // frame 600 wide at x = 100 puts the box at 100 + (600 - 334) / 2 = 233.
    const QRect owner = mOwner->frameGeometry();
    move(owner.left() + (owner.width() - width()) / 2,
         owner.top() + (owner.height() - height()) / 2);
    QEventLoop loop;
    // The loop waits for destruction, not for hiding: a box that is merely hidden keeps ShowModal
    // waiting. The box must be created with new, since it deletes itself on closing.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    loop.exec(QEventLoop::DialogExec);
    // `this` may be gone here.
}

void TAboutForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TAboutForm::FormClose() {
    // Qt looks at this attribute after closeEvent has returned, so setting it this late still
    // works. The deletion goes through the event loop, so code still running in the box can return
    // first.
    setAttribute(Qt::WA_DeleteOnClose);
}

void TAboutForm::keyReleaseEvent(QKeyEvent* event) {
    if (FormKeyUp(event->key()))
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}

// Shared by eventFilter, for releases in the watched children, and keyReleaseEvent, for those that
// reach the box itself.
bool TAboutForm::FormKeyUp(int key) {
    if (key != Qt::Key_Escape)
        return false;
    CloseButtonClick();
    return true;
}

void TAboutForm::CloseButtonClick() {
    close();
}

void TAboutForm::HomePageLabelClick() {
    // The address is the only thing handed over; no shell is involved. The result is not looked at.
    QDesktopServices::openUrl(QUrl::fromUserInput(makerHomePage()));
}

// Runs on each move over the label, not just on entry; repeated calls set the same colour and
// underline again. HomePageLabelMouseLeave undoes both.
void TAboutForm::HomePageLabelMouseMove() {
    HomePageLabel->setStartColor(HomePageHoverColor);
    QFont font = HomePageLabel->font();
    font.setUnderline(true);
    HomePageLabel->setFont(font);
}

void TAboutForm::HomePageLabelMouseLeave() {
    HomePageLabel->setStartColor(HomePageColor);
    QFont font = HomePageLabel->font();
    font.setUnderline(false);
    HomePageLabel->setFont(font);
}

// The cursor is in screen coordinates. Local ones would shift along with the box while it is being
// dragged.
void TAboutForm::AboutBevelMouseDown(const QPoint& cursor) {
    mOwner->AboutDragCursorPos = cursor;
    Tag = 1;
}

void TAboutForm::AboutBevelMouseMove(const QPoint& cursor) {
    if (Tag != 1)
        return;
    // Moves by the distance since the last event, then stores the new position. A press at (500,
    // 300) followed by a move to (510, 295) shifts the box by (10, -5), and the next move counts
    // from (510, 295).
    move(pos() + (cursor - mOwner->AboutDragCursorPos));
    mOwner->AboutDragCursorPos = cursor;
}

void TAboutForm::AboutBevelMouseUp() {
    Tag = 0;
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    // Key releases are handled before the watched object is looked at, so Escape works from any
    // child with this filter.
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (FormKeyUp(key->key())) {
            key->accept();
            return true;
        }
        return false;
    }
    if (watched == HomePageLabel) {
        if (event->type() == QEvent::MouseMove)
            QuilloApplication::runGuarded([this] { HomePageLabelMouseMove(); });
        else if (event->type() == QEvent::Leave)
            QuilloApplication::runGuarded([this] { HomePageLabelMouseLeave(); });
        return false; // the label still sees its press and release for the click
    }
    // The close button is watched for its keys alone; its mouse events pass through untouched.
    if (watched != AboutBevel && watched != ProgramLabel)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt reports the second press of a double click as this type instead of a press. Without it, a
    // drag begun by that press would not set Tag.
    case QEvent::MouseButtonDblClick: {
        const QPoint cursor = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        QuilloApplication::runGuarded([this, cursor] { AboutBevelMouseDown(cursor); });
        return true;
    }
    case QEvent::MouseMove: {
        const QPoint cursor = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        QuilloApplication::runGuarded([this, cursor] { AboutBevelMouseMove(cursor); });
        return true;
    }
    // The button is not checked, here or on the press, so releasing any button ends the drag.
    case QEvent::MouseButtonRelease:
        QuilloApplication::runGuarded([this] { AboutBevelMouseUp(); });
        return true;
    default:
        return false;
    }
}
