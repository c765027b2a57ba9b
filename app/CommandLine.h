// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// What the program is asked on its command line: a picture to open at start, the usage, the
// version, or nothing it understands.
struct CommandLine {
    enum class Request { Run, ShowUsage, ShowVersion, Refuse };

    Request request = Request::Run;
    // The picture to open at start; empty for none.
    QString file;
    // Why the arguments were refused.
    QString error;
    // Refused for an option it does not know, which may still be one of Qt's own (-platform,
    // -style, ...): judge again once the application object has taken those out. Any other
    // refusal stands at once.
    bool unknownOption = false;

    // arguments[0] is the program. Qt's own options must be gone already: they are refused.
    // Everything after "--" is a file name. A folder is refused.
    static CommandLine parse(const QStringList& arguments);
    static QString usage();
    static QString version();

    // Prints what the request asks for (usage and version on standard output, a refusal with
    // the usage on standard error) and returns the exit status: 0, or 2 for a refusal.
    int answer() const;
};
