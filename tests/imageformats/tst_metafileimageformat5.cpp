// SPDX-License-Identifier: GPL-3.0-or-later
#include "metafile/MetafileImage.h"
#include "tests/support/MetafileBuilders.h"
#include "tests/support/MetafileFixtures.h"
#include "tests/support/SkippedExitCode.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Qt 5's plug-in, through a Qt 5 program (qt5_image_reader) that reads as Qt 5 viewers do, with
// QT_PLUGIN_PATH at the build's Qt 5 plug-ins: what it reads is what the player draws here.
// Without Qt 5 the program reports itself skipped, and with CI=true it fails.

namespace {

// Checks a Qt 5 image plug-in for EMF and WMF from the outside: each case writes a picture into a
// shared temporary directory, starts the reader program on it in a process of its own, and judges
// exit status, printed lines, error log and the PNG it saved. run() is the one way into that
// process, and Read carries back what came out. Where pixels matter, the PNG is compared with what
// MetafileImage::render() draws in this process, or with known points of a fixture. initTestCase()
// must come first, since it decides whether there is a program to start; main() turns its finding
// into the exit code.
const QString Reader = QStringLiteral(QUILLO_QT5_IMAGE_READER);

// What the Qt 5 program said, line by line ("format emf", "image 60x40", "error: ...").
struct Read {
    // Stays -1 when the program could not start or did not finish in time, so a comparison with 0
    // or 1 then fails.
    int status = -1;
    QStringList lines;
    QString log; // standard error: where the plug-in says why a read failed
    // Returns the rest of the first line that starts with the key and a space. The space matters:
    // "format" does not match a "formats ..." line, and "image" finds "60x40" in "image 60x40" but
    // passes over "image/emf emf". Without a match the result is a null string.
    QString value(const QString& key) const {
        for (const QString& line : lines)
            if (line.startsWith(key + u' '))
                return line.mid(key.size() + 1);
        return {};
    }
};

// The helper's path travels in the environment, not among the arguments, so failures() can swap in
// a path that does not exist while the other tests keep the default.
Read run(const QStringList& arguments,
         const QString& helper = QStringLiteral(QUILLO_METAFILE_PIXELS)) {
    QProcess process;
    // Starts from this process's environment, so that the program keeps the usual variables; the
    // two inserts replace inherited values of the same name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_PLUGIN_PATH"_qs, QStringLiteral(QUILLO_QT5_PLUGINS));
    environment.insert(u"QUILLO_METAFILE_PIXELS"_qs, helper);
    process.setProcessEnvironment(environment);
    process.start(Reader, arguments);
    Read read;
    // False both after 60 seconds and when the program never started. The early return leaves the
    // lines and the log empty too.
    if (!process.waitForFinished(60000))
        return read;
    read.status = process.exitCode();
    read.lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    read.log = QString::fromUtf8(process.readAllStandardError());
    return read;
}

} // namespace

class TestMetafileImageFormat5 : public QObject {
    Q_OBJECT
public:
    // Read by main() once the tests have run.
    bool qt5Missing() const { return m_qt5Missing; }

private Q_SLOTS:
    void initTestCase();
    void pluginIsFound();
    void transparentWhereNothingIsDrawn();
    void readsAsThePlayer_data();
    void readsAsThePlayer();
    void recognisedByContent_data();
    void recognisedByContent();
    void limits();
    void failures_data();
    void failures();

private:
    bool m_qt5Missing = false;
    QTemporaryDir m_dir;
};

void TestMetafileImageFormat5::initTestCase() {
    if (!Reader.isEmpty())
        return;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        QFAIL("Qt 5 (qtbase5-dev) is missing, so the Qt 5 plug-in was not built");
    // Set before QSKIP, which returns from the function. Skipping in initTestCase() also skips the
    // test functions after it, so none of them calls run() with an empty program name.
    m_qt5Missing = true;
    QSKIP("Qt 5 (qtbase5-dev) is missing, so the Qt 5 plug-in was not built");
}

void TestMetafileImageFormat5::pluginIsFound() {
    const Read read = run({u"--formats"_qs});
    QCOMPARE(read.status, 0); // 3: Qt 6 came into the Qt 5 program
    const QStringList formats = read.value(u"formats"_qs).split(u' ');
    QVERIFY(formats.contains(u"emf"_qs));
    QVERIFY(formats.contains(u"wmf"_qs));
    const QStringList types = read.value(u"mimetypes"_qs).split(u' ');
    for (const QString& type :
         {u"image/emf"_qs, u"image/wmf"_qs, u"image/x-emf"_qs, u"image/x-wmf"_qs})
        QVERIFY2(types.contains(type), qPrintable(type));
    QCOMPARE(read.value(u"image/x-wmf"_qs), u"wmf"_qs);
    QCOMPARE(read.value(u"image/emf"_qs), u"emf"_qs);
}

void TestMetafileImageFormat5::transparentWhereNothingIsDrawn() {
    const QString input =
        MetafileFixtures::write(m_dir, u"ellipse.emf"_qs, MetafileFixtures::emfEllipse());
    const QString png = m_dir.filePath(u"ellipse.png"_qs);
    QCOMPARE(run({input, png}).status, 0);
    const QString fault = MetafileFixtures::ellipseFault(QImage(png));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestMetafileImageFormat5::readsAsThePlayer_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QSize>("scaledSize");
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<QRect>("scaledClip");
    // Two rows for each fixture. The second stretches width by 3 and height by 2, so mixing up the
    // two axes would change the picture.
    for (const MetafileFixture& fixture : MetafileFixtures::all()) {
        QTest::addRow("%s, natural size", fixture.name)
            << fixture.bytes << fixture.suffix << QSize() << QRect() << QRect();
        QTest::addRow("%s, 3 x 2 times", fixture.name)
            << fixture.bytes << fixture.suffix
            << QSize(fixture.natural.width() * 3, fixture.natural.height() * 2) << QRect()
            << QRect();
    }
    // The colour changes halfway across, at x = 100. The first clip covers columns 90 to 109, ten
    // on each side of that edge, so an offset error shows.
    const QByteArray half = MetafileFixtures::halfRedEmf(200, 100);
    QTest::newRow("clip") << half << u"emf"_qs << QSize() << QRect(90, 10, 20, 20) << QRect();
    // Qt clips, then scales, then applies the scaled clip. Columns 50 to 149 become 400 wide,
    // which moves the edge to (100 - 50) * 4 = 200, inside the last clip's columns 150 to 249.
    QTest::newRow("clip, scale and scaled clip")
        << half << u"emf"_qs << QSize(400, 400) << QRect(50, 0, 100, 100)
        << QRect(150, 100, 100, 10);
}

void TestMetafileImageFormat5::readsAsThePlayer() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(QSize, scaledSize);
    QFETCH(QRect, clip);
    QFETCH(QRect, scaledClip);
    const QString input = MetafileFixtures::write(m_dir, u"picture."_qs + suffix, bytes);
    const QString png = m_dir.filePath(u"read.png"_qs);
    // The directory outlives a row, so a PNG left by the previous row could otherwise pass for
    // this one's output.
    QFile::remove(png);
    QStringList arguments{input, png};
    const auto rect = [](const QRect& r) {
        return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // A default QSize is invalid and a default QRect is null; such options are left off the
    // command line, which tests the reader's own defaults.
    if (scaledSize.isValid())
        arguments << u"--scaled"_qs
                  << QStringLiteral("%1x%2").arg(scaledSize.width()).arg(scaledSize.height());
    if (!clip.isNull())
        arguments << u"--clip"_qs << rect(clip);
    if (!scaledClip.isNull())
        arguments << u"--scaled-clip"_qs << rect(scaledClip);
    const Read read = run(arguments);
    QCOMPARE(read.status, 0);
    const QImage expected =
        MetafileImage::render(MetafileDocument(bytes), {scaledSize, clip, scaledClip,
                                                        MetafileImage::Background::Transparent});
    // Loading a PNG may give another pixel format than rendering does, so both are converted
    // before the exact comparison.
    QCOMPARE(QImage(png).convertToFormat(QImage::Format_RGBA8888),
             expected.convertToFormat(QImage::Format_RGBA8888));
}

void TestMetafileImageFormat5::recognisedByContent_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    QTest::newRow("emf") << MetafileFixtures::emfShapes() << u"emf"_qs;
    QTest::newRow("plain wmf") << MetafileFixtures::wmfShapes() << u"wmf"_qs;
    QTest::newRow("placeable wmf") << MetafileFixtures::placeableWmf() << u"wmf"_qs;
}

void TestMetafileImageFormat5::recognisedByContent() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    // Under another format's extension, an unknown one, none, and from memory without a name.
    for (const QString& name : {u"picture.png"_qs, u"picture.dat"_qs, u"picture"_qs}) {
        const QString path = MetafileFixtures::write(m_dir, name, bytes);
        for (const QStringList& arguments :
             {QStringList{path}, QStringList{u"--device"_qs, path}}) {
            const Read read = run(arguments);
            QCOMPARE(read.status, 0);
            QCOMPARE(read.value(u"format"_qs), format);
        }
    }
    // Other files are left to their own readers.
    QImage(4, 4, QImage::Format_RGB32).save(m_dir.filePath(u"real.png"_qs));
    // Read through the device as well, where the plug-in must decline the content for "png" to be
    // reported.
    const Read png = run({u"--device"_qs, m_dir.filePath(u"real.png"_qs)});
    QCOMPARE(png.status, 0);
    QCOMPARE(png.value(u"format"_qs), u"png"_qs);
}

void TestMetafileImageFormat5::limits() {
    // The size without drawing, as the frame says, though beyond the limits.
    const QString huge =
        MetafileFixtures::write(m_dir, u"huge.emf"_qs, MetafileFixtures::halfRedEmf(40000, 20000));
    const Read size = run({u"--size-only"_qs, huge});
    QCOMPARE(size.status, 0);
    QCOMPARE(size.value(u"size"_qs), u"40000x20000"_qs);
    // A size within them is drawn as vectors; one beyond them is refused, not drawn.
    const QString png = m_dir.filePath(u"huge.png"_qs);
    // At 1/100 of the frame the colour edge falls at x = 200; the two points checked below lie ten
    // pixels to either side of it.
    const Read small = run({u"--scaled"_qs, u"400x200"_qs, huge, png});
    QCOMPARE(small.status, 0);
    const QImage image(png);
    QCOMPARE(image.size(), QSize(400, 200));
    QCOMPARE(image.pixelColor(190, 100), QColor(Qt::transparent));
    QCOMPARE(image.pixelColor(210, 100), QColor(Qt::red));
    const Read refused = run({u"--scaled"_qs, u"20000x10000"_qs, huge});
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.log.contains(u"beyond the largest image"_qs), qPrintable(refused.log));
}

// The truncated row keeps 60 bytes: enough for the EMF signature at offset 40, so the file is
// still recognised, but less than the 88 bytes of the smallest header.
void TestMetafileImageFormat5::failures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("helper");
    QTest::addColumn<QString>("reason");
    const QString helper = QStringLiteral(QUILLO_METAFILE_PIXELS);
    // Garbage never reaches it: Qt 5 asks canRead() first, and the first bytes say no.
    QTest::newRow("truncated header")
        << MetafileFixtures::halfRedEmf(40, 20).left(60) << helper << u"Not a valid"_qs;
    QTest::newRow("frame beyond any picture")
        << EmfBuilder().build(20000000, 10) << helper << u"too large"_qs;
    // The picture itself is good here, so the helper's path is the only cause of failure.
    QTest::newRow("no helper") << MetafileFixtures::emfShapes() << u"/nonexistent/helper"_qs
                               << u"Cannot run the metafile helper"_qs;
}

void TestMetafileImageFormat5::failures() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, helper);
    QFETCH(QString, reason);
    const Read read = run({MetafileFixtures::write(m_dir, u"damaged.emf"_qs, bytes)}, helper);
    QCOMPARE(read.status, 1);
    // Qt 5's reader says only that it failed; the plug-in logs why, naming the file.
    QVERIFY2(read.log.contains(u"damaged.emf: "_qs) && read.log.contains(reason),
             qPrintable(read.log));
}

int main(int argc, char** argv) {
    // Written out instead of using QTEST_MAIN, because the exit code has to tell skipped from
    // passed.
    QGuiApplication app(argc, argv);
    TestMetafileImageFormat5 test;
    QTEST_SET_MAIN_SOURCE_PATH
    if (QTest::qExec(&test, argc, argv) != 0)
        return 1;
    // qExec() counts failures only, so a skipped run also gives 0 and needs the flag to be told
    // apart.
    return test.qt5Missing() ? SkippedExitCode : 0;
}
#include "tst_metafileimageformat5.moc"
