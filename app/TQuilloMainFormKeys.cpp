// The main window's keyboard commands.
#include "app/TQuilloMainForm.h"

#include <QEvent>

// Answers false for every previewed event; the key-up and edge-click handlers do nothing and
// change no argument.
bool TQuilloMainForm::PreviewKeyEvent(QObject*, QEvent*) {
    return false;
}

void TQuilloMainForm::FormKeyUp(QObject*, int&, Qt::KeyboardModifiers) {}

void TQuilloMainForm::ClickControlEdge(QWidget*) {}
