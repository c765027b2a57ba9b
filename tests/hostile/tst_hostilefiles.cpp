// SPDX-License-Identifier: GPL-3.0-or-later
// Every file in tests/data/hostile/, small metafiles made to cost a host what they claim rather
// than what they draw, through every host of the player as its own process: metafile-render to
// PNG and to SVG, quillo-thumbnailer at a file manager's size, and a plain Qt program reading
// through the image plug-in. Each must end on its own, with whatever status, never by a crash or a
// signal, having used at most 400 MB of memory; the plug-in never hands its host an image beyond
// Qt's allocation limit. How long each takes is bench/hostile.py's to measure.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__)
#define QUILLO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLO_UNDER_ASAN 1
#endif
#endif

namespace {

// The most memory a host may use for a hostile file.
constexpr long PeakKilobytes = 400 << 10;
// Address space is no measure of memory (each thread reserves stacks and heaps it may never
// use; Qt's thread pool deadlocks when it cannot start one), but a cap well above what the
// hosts reserve stops a file that slips past its limits before it takes the machine.
constexpr rlim_t AddressSpaceCap = rlim_t(4) << 30;

struct Host {
    const char* name;
    QString program;
    QStringList arguments; // before the input: %1 stands for the output folder
    QString output;        // after the input, in the output folder; empty for none
};

QList<Host> hosts() {
    return {
        {"png", QStringLiteral(QUILLO_METAFILE_RENDER), {}, u"out.png"_qs},
        {"svg", QStringLiteral(QUILLO_METAFILE_RENDER), {}, u"out.svg"_qs},
        {"thumbnail", QStringLiteral(QUILLO_THUMBNAILER), {u"-s"_qs, u"256"_qs}, u"out.png"_qs},
        {"plug-in", QStringLiteral(QUILLO_IMAGE_READER), {QStringLiteral(QUILLO_PLUGINS)}, {}},
    };
}

} // namespace

class TestHostileFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyHostCompletes_data();
    void everyHostCompletes();
};

void TestHostileFiles::everyHostCompletes_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("host");
    const QFileInfoList files =
        QDir(QStringLiteral(QUILLO_HOSTILE_FILES))
            .entryInfoList({u"*.emf"_qs, u"*.wmf"_qs}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    QVERIFY2(!files.isEmpty(), "no hostile files in " QUILLO_HOSTILE_FILES);
    const QList<Host> all = hosts();
    for (const QFileInfo& file : files)
        for (int host = 0; host < all.size(); ++host)
            QTest::addRow("%s, %s", qPrintable(file.fileName()), all[host].name)
                << file.filePath() << host;
}

void TestHostileFiles::everyHostCompletes() {
    QFETCH(QString, file);
    QFETCH(int, host);
    const Host h = hosts().at(host);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QStringList arguments = h.arguments;
    arguments << file;
    if (!h.output.isEmpty())
        arguments << out.filePath(h.output);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifdef QUILLO_UNDER_ASAN
    // A cap on address space stops AddressSanitizer's shadow memory before the program starts;
    // under it, no single allocation may pass the cap instead, and what the sanitizers find
    // aborts, so that it reads as a crash rather than an exit status.
    environment.insert(
        u"ASAN_OPTIONS"_qs,
        environment.value(u"ASAN_OPTIONS"_qs) +
            u":abort_on_error=1:allocator_may_return_null=1:max_allocation_size_mb=400"_qs);
    environment.insert(u"UBSAN_OPTIONS"_qs,
                       environment.value(u"UBSAN_OPTIONS"_qs) + u":abort_on_error=1"_qs);
#else
    child.setChildProcessModifier([] {
        const rlimit cap{AddressSpaceCap, AddressSpaceCap};
        setrlimit(RLIMIT_AS, &cap);
    });
#endif
    // The children's peak memory grows only with a child that used more than any before it.
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    child.setProcessEnvironment(environment);
    child.start(h.program, arguments);
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    // No deadline of its own: a hang ends at Qt Test's or CTest's time limit.
    QVERIFY(child.waitForFinished(-1));
    const QByteArray errors = child.readAllStandardError().right(2000);
    QVERIFY2(child.exitStatus() == QProcess::NormalExit,
             qPrintable(u"ended by a signal: "_qs + QString::fromLocal8Bit(errors)));
#ifndef QUILLO_UNDER_ASAN // the sanitizers' shadow memory counts as the program's
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    QVERIFY2(after.ru_maxrss <= before.ru_maxrss || after.ru_maxrss <= PeakKilobytes,
             qPrintable(u"used %1 MB"_qs.arg(after.ru_maxrss >> 10)));
#endif

    if (h.output.isEmpty()) {
        QVERIFY2(child.exitCode() != 3, errors.constData());
        if (child.exitCode() != 0)
            return;
        const QList<QByteArray> read = child.readAllStandardOutput().simplified().split(' ');
        QCOMPARE(read.size(), 4);
        const qint64 bytes = read[2].toLongLong(), limitMb = read[3].toLongLong();
        QVERIFY2(limitMb == 0 || bytes <= limitMb << 20,
                 qPrintable(u"%1 x %2 is %3 bytes, beyond %4 MB"_qs.arg(read[0], read[1], read[2],
                                                                        read[3])));
    }
}

QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
