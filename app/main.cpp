#include "app/QuilloApplication.h"
#include "app/TQuilloMainForm.h"

int main(int argc, char** argv) {
    QuilloApplication::choosePlatform();
    QuilloApplication app(argc, argv);
    // Closing the main window ends the program; the window and its components go with it.
    TQuilloMainForm form;
    form.showCentered();
    return app.exec();
}
