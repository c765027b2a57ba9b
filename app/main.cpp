// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"

#include <QFile>
#include <fontconfig/fontconfig.h>
#include <thread>

int main(int argc, char** argv) {
    // The usage, the version and refusals that no Qt option explains need no display. Unknown
    // options may still be Qt's own (-platform, -style, ...), which the application object takes
    // out; the rest is judged then.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    const CommandLine early = CommandLine::parse(arguments);
    if (early.request != CommandLine::Request::Run && !early.unknownOption)
        return early.answer();

    // Reading the font configuration is a good part of the start-up. It runs on another core
    // while the application connects to the display, and is done before the window's first text.
    std::jthread fontConfiguration([] { FcInit(); });
    Application::choosePlatform();
    Application app(argc, argv);
    // Qt reads its options even after "--", where they are file names to us: arguments it had
    // nothing to take from keep their first reading.
    const CommandLine commandLine =
        early.unknownOption ? CommandLine::parse(app.arguments()) : early;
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
