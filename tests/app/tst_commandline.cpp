// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

// Feeds argument lists to CommandLine::parse and checks the request, the file, the exit status and
// the wording of refusals. No window is involved. Each table row is parsed afresh, so rows do not
// depend on each other.
class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requests_data();
    void requests();
    void exitStatus_data();
    void exitStatus();
    void refusals_data();
    void refusals();
};

void TestCommandLine::requests_data() {
    QTest::addColumn<QStringList>("arguments"); // after the program's name
    // Requests go through the table as plain int and are compared as int in requests().
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("file");
    using R = CommandLine::Request;
    QTest::newRow("nothing") << QStringList{} << int(R::Run) << QString();
    QTest::newRow("a file") << QStringList{"그림.bmp"} << int(R::Run) << "그림.bmp";
    // After -- a leading dash no longer marks an option, so the word is taken as the file.
    QTest::newRow("a file that looks like an option")
        << QStringList{"--", "-odd.jpg"} << int(R::Run) << "-odd.jpg";
    QTest::newRow("an option's name after --")
        << QStringList{"--", "--help"} << int(R::Run) << "--help";
    QTest::newRow("--help") << QStringList{"--help"} << int(R::ShowUsage) << QString();
    // A request for help wins over the file, wherever it stands, and the file is left empty.
    QTest::newRow("-h with a file") << QStringList{"a.bmp", "-h"} << int(R::ShowUsage) << QString();
    QTest::newRow("--version") << QStringList{"--version"} << int(R::ShowVersion) << QString();
    QTest::newRow("-v") << QStringList{"-v"} << int(R::ShowVersion) << QString();
    QTest::newRow("unknown option") << QStringList{"--bogus"} << int(R::Refuse) << QString();
    // A single dash followed by several letters is refused as one unknown word, not read as a row
    // of letters.
    QTest::newRow("unknown single-dash word")
        << QStringList{"-platform", "xcb"} << int(R::Refuse) << QString();
    QTest::newRow("two files") << QStringList{"a.bmp", "b.bmp"} << int(R::Refuse) << QString();
}

void TestCommandLine::requests() {
    QFETCH(QStringList, arguments);
    QFETCH(int, request);
    QFETCH(QString, file);
    // The program's name comes first, as in argv, and must not be taken for the file.
    const CommandLine line = CommandLine::parse(QStringList{"quillo"} + arguments);
    QCOMPARE(int(line.request), request);
    QCOMPARE(line.file, file);
    // Holds in both directions: a refusal has a message, and other requests have none.
    QCOMPARE(line.error.isEmpty(), line.request != CommandLine::Request::Refuse);
}

void TestCommandLine::exitStatus_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("status");
    QTest::newRow("usage") << "--help" << 0;
    QTest::newRow("version") << "--version" << 0;
    // Usage and version were asked for and count as success; a refusal must give a status other
    // than zero.
    QTest::newRow("refusal") << "--bogus" << 2;
}

void TestCommandLine::exitStatus() {
    QFETCH(QString, argument);
    QFETCH(int, status);
    QCOMPARE(CommandLine::parse({QStringLiteral("quillo"), argument}).answer(), status);
}

// Every refusal names what it refuses, in the usage's language, and says the same before and
// after Qt's Korean translation is installed (the program parses once before, once after).
void TestCommandLine::refusals_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("named"); // what the message must name
    QTest::addColumn<bool>("unknownOption");
    // Static so that the folder still exists when refusals() runs. A plain local would delete it
    // when this function returns, and the path would no longer name a folder.
    static QTemporaryDir dir;
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "--bogus" << true;
    QTest::newRow("unknown letter") << QStringList{"-x"} << "-x" << true;
    QTest::newRow("unknown single-dash word")
        << QStringList{"-platform", "xcb"} << "-platform" << true;
    QTest::newRow("unknown option with a value")
        << QStringList{"a.bmp", "--size=3"} << "--size=3" << true;
    // No single argument is at fault here, so the message is checked for the Korean word for one.
    QTest::newRow("two files") << QStringList{"a.bmp", "b.bmp"} << "하나" << false;
    QTest::newRow("a folder") << QStringList{dir.path()} << dir.path() << false;
    // The -- only turns off option parsing; a folder is still refused as a file.
    QTest::newRow("a folder after --") << QStringList{"--", dir.path()} << dir.path() << false;
}

void TestCommandLine::refusals() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    QFETCH(bool, unknownOption);
    const CommandLine before = CommandLine::parse(QStringList{"quillo"} + arguments);
    QCOMPARE(int(before.request), int(CommandLine::Request::Refuse));
    QCOMPARE(before.unknownOption, unknownOption);
    QVERIFY2(before.error.contains(named), qPrintable(before.error));
    // Korean, as the usage is, and no English sentence beside it.
    const QRegularExpression hangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}]"));
    // Matches whole words only, so a longer word that merely contains one of these does not fail
    // the test.
    const QRegularExpression english(QStringLiteral("\\b(?:[Uu]sage|[Uu]nknown|option|file)\\b"));
    for (const QString& text : {before.error, CommandLine::usage()}) {
        QVERIFY2(text.contains(hangul), qPrintable(text));
        QVERIFY2(!text.contains(english), qPrintable(text));
    }
    QVERIFY(CommandLine::usage().startsWith(QStringLiteral("사용법: quillo ")));

    QTranslator korean;
    if (!korean.load(QStringLiteral("qtbase_ko"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return; // no Korean translation installed: nothing could change the text
    QCoreApplication::installTranslator(&korean);
    const CommandLine after = CommandLine::parse(QStringList{"quillo"} + arguments);
    // Removed before the comparison, so the translation is active only around the second parse,
    // even if the check fails and returns.
    QCoreApplication::removeTranslator(&korean);
    QCOMPARE(after.error, before.error);
}

// Parsing needs no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
