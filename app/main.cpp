#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"

#include <QFile>
#include <fontconfig/fontconfig.h>
#include <thread>

int main(int argc, char** argv) {
    // The usage and the version need no display. Arguments refused here may still be Qt's own
    // (-platform, -style, ...), which the application object takes out; the rest is judged then.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    const CommandLine early = CommandLine::parse(arguments);
    if (early.request == CommandLine::Request::ShowUsage ||
        early.request == CommandLine::Request::ShowVersion)
        return early.answer();

    // Reading the font configuration is a good part of the start-up. It runs on another core
    // while the application connects to the display, and is done before the window's first text.
    std::jthread fontConfiguration([] { FcInit(); });
    Application::choosePlatform();
    Application app(argc, argv);
    const CommandLine commandLine = CommandLine::parse(app.arguments());
    if (commandLine.request != CommandLine::Request::Run)
        return commandLine.answer();
    fontConfiguration.join();
    // Closing the main window ends the program; the window and its parts go with it.
    MainWindow window;
    window.showCentered();
    if (!commandLine.file.isEmpty())
        window.openStartupFile(commandLine.file);
    return app.exec();
}
