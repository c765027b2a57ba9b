// The main window's tray icon, About box and the spinning About button.
#include "app/TQuilloMainForm.h"

void TQuilloMainForm::connectTrayAndAbout() {}
