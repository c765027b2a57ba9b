#include "app/Application.h"
#include "app/MainWindow.h"

int main(int argc, char** argv) {
    Application::choosePlatform();
    Application app(argc, argv);
    // Closing the main window ends the program; the window and its components go with it.
    MainWindow window;
    window.showCentered();
    return app.exec();
}
