// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/QuilloError.h"
#include "metafile/MetafileDocument.h"
#include "tests/support/MetafileFixtures.h"
#include "thumbnailer/Thumbnailer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Checks the thumbnailer at two levels: its static functions called in this process, and the built
// program run as a child process. Metafiles are built in memory, written to a temporary folder,
// rendered to an image and, in some tests, written as PNG and read back. Functions with a _data
// partner run once for each row, fetching the columns by name. Refusals show as QuilloError in the
// direct calls and as exit codes from the program. The pictures are red on the right half or hold
// one red ellipse, so a few pixels tell whether scale and transparency are right.
class TestThumbnailer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitKeepsProportions_data();
    void fitKeepsProportions();
    void hugePictureIsDrawnAtPreviewSize();
    void transparentWhereNothingIsDrawn();
    void naturalSizeIsNeverDrawn();
    void refusesWhatItCannotShow_data();
    void refusesWhatItCannotShow();
    void failedWriteLeavesNoFile();
    void asAThumbnailServiceRunsIt_data();
    void asAThumbnailServiceRunsIt();

private:
    // Shared by all test functions and deleted with the object. Rows of a data-driven test reuse
    // one file name, so each row overwrites the file of the row before.
    QTemporaryDir m_dir;
};

void TestThumbnailer::fitKeepsProportions_data() {
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("landscape") << QSize(400, 200) << 128 << QSize(128, 64);
    // The longer side gets the size and the other is rounded: 10200 * 256 / 13200 is 197.8, so
    // 198.
    QTest::newRow("portrait") << QSize(10200, 13200) << 256 << QSize(198, 256);
    QTest::newRow("small is enlarged") << QSize(16, 8) << 128 << QSize(128, 64);
    // 1 * 128 / 16384 rounds to 0, which would be an empty image, so the short side is held at 1.
    QTest::newRow("a thin line keeps a pixel") << QSize(16384, 1) << 128 << QSize(128, 1);
    QTest::newRow("empty") << QSize(0, 10) << 128 << QSize();
}

void TestThumbnailer::fitKeepsProportions() {
    QFETCH(QSize, natural);
    QFETCH(int, size);
    QFETCH(QSize, expected);
    QCOMPARE(Thumbnailer::fit(natural, size), expected);
}

void TestThumbnailer::hugePictureIsDrawnAtPreviewSize() {
    const QString path = MetafileFixtures::write(m_dir, QStringLiteral("huge.emf"),
                                                 MetafileFixtures::halfRedEmf(12000, 6000));
    const QImage image = Thumbnailer::render(path, 128);
    QCOMPARE(image.size(), QSize(128, 64));
    // The picture's red half starts at x = 64 of 128, so x = 10 lies where no record draws and x =
    // 118 lies inside the red.
    QCOMPARE(image.pixelColor(10, 32), QColor(Qt::transparent));
    QCOMPARE(image.pixelColor(118, 32), QColor(Qt::red));

    const QString png = m_dir.filePath(QStringLiteral("huge.png"));
    Thumbnailer::writePng(image, png);
    // The PNG reader chooses its own pixel format and QImage's comparison takes the format into
    // account, hence the conversion first.
    QCOMPARE(QImage(png).convertToFormat(image.format()), image);
}

void TestThumbnailer::transparentWhereNothingIsDrawn() {
    // As a file manager reads the preview: from the PNG.
    const QString path = MetafileFixtures::write(m_dir, QStringLiteral("ellipse.emf"),
                                                 MetafileFixtures::emfEllipse());
    const QString png = m_dir.filePath(QStringLiteral("ellipse.png"));
    // Size 40 equals the picture's natural width, so the preview is 40 x 30, the size and pixel
    // positions that ellipseFault() expects.
    Thumbnailer::writePng(Thumbnailer::render(path, 40), png);
    const QString fault = MetafileFixtures::ellipseFault(QImage(png));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

namespace {

// Sizes reported by the play watcher, in order. It sits at namespace scope so that the watcher's
// lambda can reach it without a capture.
QList<QSize> playedDevices;

} // namespace

void TestThumbnailer::naturalSizeIsNeverDrawn() {
    // 14031 x 9921 is within the picture limits, yet a preview plays it only onto an image of
    // the preview's size.
    const QString path = MetafileFixtures::write(m_dir, QStringLiteral("sheet.emf"),
                                                 MetafileFixtures::halfRedEmf(14031, 9921));
    playedDevices.clear();
    MetafileDocument::setPlayWatcher([](QSize device) { playedDevices.append(device); });
    const QImage image = Thumbnailer::render(path, 400);
    // Taken off before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the watcher installed for later tests.
    MetafileDocument::setPlayWatcher(nullptr);
    // 9921 * 400 / 14031 is 282.8, rounded to 283.
    QCOMPARE(image.size(), QSize(400, 283));
    // Comparing the whole list also proves that the picture was played exactly once.
    QCOMPARE(playedDevices, QList<QSize>{QSize(400, 283)});
    QCOMPARE(image.pixelColor(390, 270), QColor(Qt::red));
    QCOMPARE(image.pixelColor(10, 270), QColor(Qt::transparent));
}

void TestThumbnailer::refusesWhatItCannotShow_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("size");
    const QByteArray good = MetafileFixtures::halfRedEmf(40, 20);
    QTest::newRow("garbage") << QByteArray("not a metafile at all, only words") << 128;
    QTest::newRow("empty file") << QByteArray() << 128;
    // The header that EmfBuilder writes is 88 bytes long, so 60 bytes end inside it.
    QTest::newRow("truncated header") << good.left(60) << 128;
    // This row and the next use a valid picture, so only the size can cause the refusal.
    QTest::newRow("size zero") << good << 0;
    QTest::newRow("size beyond the maximum") << good << Thumbnailer::MaxSize + 1;
}

void TestThumbnailer::refusesWhatItCannotShow() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, size);
    const QString path = MetafileFixtures::write(m_dir, QStringLiteral("bad.emf"), bytes);
    QVERIFY_THROWS_EXCEPTION(QuilloError, Thumbnailer::render(path, size));
}

void TestThumbnailer::failedWriteLeavesNoFile() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The folder is never created, so the file cannot be opened for writing.
    const QString inMissingFolder = m_dir.filePath(QStringLiteral("missing/out.png"));
    QVERIFY_THROWS_EXCEPTION(QuilloError, Thumbnailer::writePng(image, inMissingFolder));
    QVERIFY(!QFile::exists(inMissingFolder));
}

void TestThumbnailer::asAThumbnailServiceRunsIt_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("size");
    // Exit code expected from the program: 0 for a written preview, 1 for a file that is no
    // picture, 2 for a size outside the range.
    QTest::addColumn<int>("status");
    QTest::addColumn<QSize>("expected"); // empty: the output stays empty
    const QByteArray picture = MetafileFixtures::halfRedEmf(40, 20);
    QTest::newRow("preview") << picture << u"256"_qs << 0 << QSize(256, 128);
    QTest::newRow("the largest size") << picture << u"4096"_qs << 0 << QSize(4096, 2048);
    QTest::newRow("size zero") << picture << u"0"_qs << 2 << QSize();
    QTest::newRow("beyond the largest size") << picture << u"4097"_qs << 2 << QSize();
    QTest::newRow("not a metafile")
        << QByteArray("not a metafile at all") << u"128"_qs << 1 << QSize();
}

void TestThumbnailer::asAThumbnailServiceRunsIt() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, size);
    QFETCH(int, status);
    QFETCH(QSize, expected);
    const QString input = MetafileFixtures::write(m_dir, QStringLiteral("in.emf"), bytes);
    // The service makes the output file and keeps it open; it runs the thumbnailer without a
    // runtime directory, here with a temporary folder of its own.
    const QString output = MetafileFixtures::write(m_dir, QStringLiteral("out.png"), {});
    // Opened before the program runs and read through the same handle afterwards: the preview
    // shows up here only if it is written into the existing file, not put in its place under the
    // same name.
    QFile held(output);
    QVERIFY(held.open(QIODevice::ReadOnly));
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"XDG_RUNTIME_DIR"_qs);
    environment.insert(u"TMPDIR"_qs, temp.path());
    QProcess tool;
    tool.setProcessEnvironment(environment);
    // QUILLO_THUMBNAILER must expand to a string literal, the path of the program to run.
    tool.start(QStringLiteral(QUILLO_THUMBNAILER), {u"-s"_qs, size, input, output});
    // False when the program did not start as well as when it is still running after a minute.
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == status, tool.readAllStandardError().constData());

    const QByteArray png = held.readAll();
    if (expected.isEmpty()) {
        QCOMPARE(png.size(), 0);
    } else {
        const QImage image = QImage::fromData(png, "png");
        QCOMPARE(image.size(), expected);
        // The top right pixel, for example (255, 0) in a 256 x 128 preview, belongs to the red
        // half.
        QCOMPARE(image.pixelColor(expected.width() - 1, 0), QColor(Qt::red));
    }
    // Whether it succeeded or refused, the program must leave nothing behind in its temporary
    // folder, hidden files included.
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

QTEST_MAIN(TestThumbnailer)
#include "tst_thumbnailer.moc"
