// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/BalloonHint.h"

#include "widgets/ApplicationStyle.h"
#include "widgets/BalloonHintWindow.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace {

QPointer<BalloonHint> g_instance;

} // namespace

BalloonHint* BalloonHint::install(QApplication& app) {
    if (g_instance)
        return g_instance;
    if (!qobject_cast<ApplicationStyle*>(QApplication::style()))
        QApplication::setStyle(new ApplicationStyle);
    auto* hint = new BalloonHint(&app);
    app.installEventFilter(hint);
    g_instance = hint;
    return hint;
}

BalloonHint* BalloonHint::instance() {
    return g_instance;
}

BalloonHint::BalloonHint(QObject* parent) : QObject(parent) {
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &BalloonHint::hideBalloon);
}

BalloonHint::~BalloonHint() {
    // Usually the balloon went with its window already. Widgets may no longer be deleted once
    // the application object is being torn down.
    if (m_balloon && QCoreApplication::instance())
        delete m_balloon.data();
}

BalloonHintWindow* BalloonHint::visibleBalloon() const {
    return m_balloon && m_balloon->isVisible() ? m_balloon.data() : nullptr;
}

void BalloonHint::hideBalloon() {
    m_hideTimer.stop();
    m_target = nullptr;
    if (m_balloon)
        m_balloon->hide();
}

BalloonHintWindow* BalloonHint::balloonFor(QWidget* target) {
    // The balloon belongs to the target's window, so it is stacked with it and goes away with
    // it.
    QWidget* owner = target->window();
    if (!m_balloon) {
        m_balloon = new BalloonHintWindow(owner);
    } else if (m_balloon->parentWidget() != owner) {
        m_balloon->hide();
        m_balloon->setParent(owner, m_balloon->windowFlags());
    }
    return m_balloon;
}

void BalloonHint::showFor(QWidget* target, const QPoint& globalPos) {
    QToolTip::hideText();
    if (m_target && m_target != target)
        disconnect(m_target, nullptr, this, nullptr);
    m_target = target;
    connect(target, &QObject::destroyed, this, &BalloonHint::hideBalloon, Qt::UniqueConnection);

    const QString text = target->toolTip();
    BalloonHintWindow* balloon = balloonFor(target);
    balloon->showAt(globalPos, text);
    // as long as a plain tip would stay: ten seconds plus a little per character
    m_hideTimer.start(10000 + 40 * int(text.size()));
}

bool BalloonHint::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget == m_balloon || widget->toolTip().isEmpty())
            return false;
        showFor(widget, static_cast<QHelpEvent*>(event)->globalPos());
        return true; // no plain tip as well
    }
    case QEvent::ToolTipChange:
        // A hint that changes while it shows (a slider's size) is updated in place.
        if (watched == m_target && visibleBalloon()) {
            const QString text = m_target->toolTip();
            if (text.isEmpty())
                hideBalloon();
            else
                m_balloon->setText(text);
        }
        break;
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::EnabledChange:
        if (watched == m_target)
            hideBalloon();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::WindowDeactivate:
        if (visibleBalloon() && watched->isWidgetType())
            hideBalloon();
        break;
    default:
        break;
    }
    return false;
}
