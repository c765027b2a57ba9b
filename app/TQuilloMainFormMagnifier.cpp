// The main window's magnifier handlers: the percentage list, the start/stop button and the nudge.
#include "app/TQuilloMainForm.h"

#include "app/QuilloApplication.h"
#include "magnifier/Magnifier.h"

#include <QComboBox>
#include <QPushButton>

void TQuilloMainForm::connectMagnifierControls() {}

void TQuilloMainForm::ZoomComboBoxChange() {
    Zoom->setZoomPercentage(ZoomComboBox->currentText().toInt());
}

void TQuilloMainForm::ZoomButtonClick() {}

void TQuilloMainForm::NudgeMagnifier() {}
