#include "app/CommandLine.h"

#include <QtTest>

class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requests_data();
    void requests();
    void exitStatus_data();
    void exitStatus();
};

void TestCommandLine::requests_data() {
    QTest::addColumn<QStringList>("arguments"); // after the program's name
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("file");
    using R = CommandLine::Request;
    QTest::newRow("nothing") << QStringList{} << int(R::Run) << QString();
    QTest::newRow("a file") << QStringList{"그림.bmp"} << int(R::Run) << "그림.bmp";
    QTest::newRow("a file that looks like an option")
        << QStringList{"--", "-odd.jpg"} << int(R::Run) << "-odd.jpg";
    QTest::newRow("--help") << QStringList{"--help"} << int(R::ShowUsage) << QString();
    QTest::newRow("-h with a file") << QStringList{"a.bmp", "-h"} << int(R::ShowUsage) << QString();
    QTest::newRow("--version") << QStringList{"--version"} << int(R::ShowVersion) << QString();
    QTest::newRow("-v") << QStringList{"-v"} << int(R::ShowVersion) << QString();
    QTest::newRow("unknown option") << QStringList{"--bogus"} << int(R::Refuse) << QString();
    QTest::newRow("unknown single-dash word")
        << QStringList{"-platform", "xcb"} << int(R::Refuse) << QString();
    QTest::newRow("two files") << QStringList{"a.bmp", "b.bmp"} << int(R::Refuse) << QString();
}

void TestCommandLine::requests() {
    QFETCH(QStringList, arguments);
    QFETCH(int, request);
    QFETCH(QString, file);
    const CommandLine line = CommandLine::parse(QStringList{"quillo"} + arguments);
    QCOMPARE(int(line.request), request);
    QCOMPARE(line.file, file);
    QCOMPARE(line.error.isEmpty(), line.request != CommandLine::Request::Refuse);
}

void TestCommandLine::exitStatus_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("status");
    QTest::newRow("usage") << "--help" << 0;
    QTest::newRow("version") << "--version" << 0;
    QTest::newRow("refusal") << "--bogus" << 2;
}

void TestCommandLine::exitStatus() {
    QFETCH(QString, argument);
    QFETCH(int, status);
    QCOMPARE(CommandLine::parse({QStringLiteral("quillo"), argument}).answer(), status);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
