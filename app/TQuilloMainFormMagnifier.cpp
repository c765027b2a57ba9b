// The main window's magnifier handlers: the percentage list, the start/stop button and the nudge.
#include "app/TQuilloMainForm.h"

#include "app/QuilloApplication.h"
#include "magnifier/Magnifier.h"

#include <QComboBox>
#include <QPushButton>

void TQuilloMainForm::connectMagnifierControls() {
    // The magnifier's settings in the window definition: level 50, stopped.
    Zoom->setZoomLevel(50);
    Zoom->setActive(false);
    // activated: the user's choice, by mouse or keys, not our own index changes.
    connect(ZoomComboBox, &QComboBox::activated, this,
            QuilloApplication::guarded([this] { ZoomComboBoxChange(); }));
    connect(ZoomButton, &QPushButton::clicked, this,
            QuilloApplication::guarded([this] { ZoomButtonClick(); }));
}

void TQuilloMainForm::ZoomComboBoxChange() {
    Zoom->setZoomPercentage(ZoomComboBox->currentText().toInt());
}

void TQuilloMainForm::ZoomButtonClick() {
    Zoom->setActive(!Zoom->Active());
    if (Zoom->Active()) {
        ZoomButton->setText(QStringLiteral("동작 (S)"));
        NudgeMagnifier();
    } else {
        ZoomButton->setText(QStringLiteral("정지 (S)"));
    }
}

void TQuilloMainForm::NudgeMagnifier() {
    // Moving the cursor makes the repaint capture even when the mouse has not moved since the
    // last capture; each move reads the position anew, so the cursor ends where it was unless the
    // first move could not happen.
    ScreenSource& screen = Zoom->screenSource();
    const QPoint down = screen.cursorPos() + QPoint(0, 1);
    screen.setCursorPos(down);
    Zoom->Repaint();
    screen.setCursorPos(screen.cursorPos() - QPoint(0, 1));
}
