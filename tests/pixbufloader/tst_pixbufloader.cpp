// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/PictureLimits.h"
#include "metafile/MetafileImage.h"
#include "tests/support/MetafileBuilders.h"
#include "tests/support/MetafileFixtures.h"
#include "tests/support/SkippedExitCode.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// gdk-pixbuf's loader, through a program of gdk-pixbuf's alone (pixbuf_read) with a loaders
// cache that gdk-pixbuf-query-loaders builds for the build's module: what GTK programs read is
// what the player draws here, and no Qt enters them. Without gdk-pixbuf the program reports
// itself skipped, and with CI=true it fails.

namespace {

// Runs pixbuf_read as a child process on metafiles written to a temporary directory, then compares
// its printed lines, exit status and PNG output with what MetafileImage::render draws in this
// process or with known pixels. The setup slot writes the loaders cache whose path run() hands to
// each child, so the other slots depend on it. The helper program that the loader uses is also
// named through the child's environment, which lets one test put a missing helper in its place.
// Since pixbuf_read exits with 3 once Qt is mapped into it, each check of its status for 0 or 1
// also checks that Qt stayed out.
const QString Reader = QStringLiteral(QUILLO_PIXBUF_READ);

// What a child left behind: its exit code, or -1 when it did not start or finish in time, and its
// non-empty output lines.
struct Read {
    int status = -1;
    QStringList lines;
    // Returns the rest of the first line that begins with the key and a space, or an empty string:
    // with the line "image 30x20", the key "image" gives "30x20". The space keeps a key from
    // matching a longer word that begins with it.
    QString value(const QString& key) const {
        for (const QString& line : lines)
            if (line.startsWith(key + u' '))
                return line.mid(key.size() + 1);
        return {};
    }
};

} // namespace

class TestPixbufLoader : public QObject {
    Q_OBJECT
public:
    // Lets main tell a run skipped for want of gdk-pixbuf from one that passed; it stays false
    // when only the thumbnailer is missing.
    bool pixbufMissing() const { return m_pixbufMissing; }

private Q_SLOTS:
    void initTestCase();
    void registered();
    void transparentWhereNothingIsDrawn();
    void readsAsThePlayer_data();
    void readsAsThePlayer();
    void sizeAskedIsDrawnAsVectors();
    void recognisedByContent_data();
    void recognisedByContent();
    void limits();
    void failures_data();
    void failures();
    void thumbnailer();

private:
    // The default helper is the one from the build; failures() passes another path.
    Read run(const QString& program, const QStringList& arguments,
             const QString& helper = QStringLiteral(QUILLO_METAFILE_PIXELS)) const;
    Read read(const QStringList& arguments) const { return run(Reader, arguments); }

    bool m_pixbufMissing = false;
    QTemporaryDir m_dir;
    // Path of the loaders cache, empty until initTestCase has written it.
    QString m_cache;
};

// Starts a program with the test's loaders cache and the given helper in its environment, and
// waits up to a minute. The variables are set on a copy of the environment, so a helper path given
// for one call does not reach the next. A child that fails to start or to finish in time gives
// status -1, which no test here expects.
Read TestPixbufLoader::run(const QString& program, const QStringList& arguments,
                           const QString& helper) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"GDK_PIXBUF_MODULE_FILE"_qs, m_cache);
    environment.insert(u"QUILLO_METAFILE_PIXELS"_qs, helper);
    process.setProcessEnvironment(environment);
    // The child's error output goes straight to the test's own, so warnings from the libraries are
    // seen but do not mix with the lines parsed below.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    Read read;
    if (!process.waitForFinished(60000))
        return read;
    read.status = process.exitCode();
    read.lines =
        QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return read;
}

void TestPixbufLoader::initTestCase() {
    if (Reader.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("gdk-pixbuf (libgdk-pixbuf-2.0-dev) is missing, so the loader was not built");
        // Set before QSKIP, which returns from the function at once.
        m_pixbufMissing = true;
        QSKIP("gdk-pixbuf (libgdk-pixbuf-2.0-dev) is missing, so the loader was not built");
    }
    // A cache of the build's module alone, as Debian's trigger writes one for the system's.
    QProcess query;
    // Given a module's path, the tool describes that module alone and prints the cache to standard
    // output, which becomes the file that children are pointed to.
    query.start(QStringLiteral(QUILLO_PIXBUF_QUERY_LOADERS),
                {QStringLiteral(QUILLO_PIXBUF_LOADER)});
    QVERIFY(query.waitForFinished(60000));
    QCOMPARE(query.exitCode(), 0);
    m_cache = MetafileFixtures::write(m_dir, u"loaders.cache"_qs, query.readAllStandardOutput());
}

void TestPixbufLoader::registered() {
    QFile cache(m_cache);
    QVERIFY(cache.open(QIODevice::ReadOnly));
    const QByteArray text = cache.readAll();
    // Scalable and thread-safe (2 | 4): drawn at any size, and without gdk-pixbuf's lock.
    QVERIFY2(text.contains("\"quillo-metafile\" 6 "), text.constData());
    // contains() on the list compares whole lines, so the order of the MIME types and extensions
    // counts as well as their presence.
    const Read formats = read({u"--formats"_qs});
    QCOMPARE(formats.status, 0); // 3: Qt came into the GTK program
    QVERIFY2(formats.lines.contains(
                 u"format quillo-metafile image/emf,image/x-emf,image/wmf,image/x-wmf emf,wmf "
                 u"scalable"_qs),
             qPrintable(formats.lines.join(u'\n')));
}

void TestPixbufLoader::transparentWhereNothingIsDrawn() {
    const QString input =
        MetafileFixtures::write(m_dir, u"ellipse.emf"_qs, MetafileFixtures::emfEllipse());
    const QString png = m_dir.filePath(u"ellipse.png"_qs);
    QCOMPARE(read({input, png}).status, 0);
    // ellipseFault describes what is wrong with the picture, or returns an empty string, so its
    // text serves as the failure message.
    const QString fault = MetafileFixtures::ellipseFault(QImage(png));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestPixbufLoader::readsAsThePlayer_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<QSize>("size"); // drawn at; invalid: the natural size
    for (const MetafileFixture& fixture : MetafileFixtures::all()) {
        // Unequal factors make the proportions change: 60 x 40 becomes 180 x 80. A loader that
        // kept them, or swapped width and height, would give another picture.
        const QSize scaled(fixture.natural.width() * 3, fixture.natural.height() * 2);
        QTest::addRow("%s, whole file", fixture.name)
            << fixture.bytes << fixture.suffix << QStringList() << QSize();
        // Goes through GdkPixbufLoader, which gets the file in many writes with a shorter last
        // one: 100 bytes make 14 writes of 7 and one of 2.
        QTest::addRow("%s, in pieces of 7 bytes", fixture.name)
            << fixture.bytes << fixture.suffix << QStringList{u"--chunk"_qs, u"7"_qs} << QSize();
        QTest::addRow("%s, scaled 3 x 2 times", fixture.name)
            << fixture.bytes << fixture.suffix
            << QStringList{u"--scale"_qs, QString::number(scaled.width()),
                           QString::number(scaled.height())}
            << scaled;
    }
}

// Draws the same bytes twice, through gdk-pixbuf in the child and through MetafileImage here, and
// wants equal pixels. An invalid size asks render for the natural size, which is what the child
// gets when no scale is given.
void TestPixbufLoader::readsAsThePlayer() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(QStringList, mode);
    QFETCH(QSize, size);
    const QString input = MetafileFixtures::write(m_dir, u"picture."_qs + suffix, bytes);
    const QString png = m_dir.filePath(u"read.png"_qs);
    // Rows share this file name, so a picture left by the row before could pass for this one's if
    // the child wrote nothing.
    QFile::remove(png);
    // pixbuf_read looks for its mode in the first argument, so the mode has to come before the
    // paths.
    const Read got = read(mode + QStringList{input, png});
    QCOMPARE(got.status, 0);
    const QImage expected = MetafileImage::render(
        MetafileDocument(bytes), {size, {}, {}, MetafileImage::Background::Transparent});
    // Both sides are brought to one pixel format, so only the pixels count and not how the PNG
    // reader or the renderer stores them.
    QCOMPARE(QImage(png).convertToFormat(QImage::Format_RGBA8888),
             expected.convertToFormat(QImage::Format_RGBA8888));
}

void TestPixbufLoader::sizeAskedIsDrawnAsVectors() {
    // A one-pixel line of a 1000 x 1000 picture, asked for at 100 x 100: a picture drawn at its
    // natural size and shrunk would show it grey or not at all.
    EmfBuilder emf;
    emf.record(27, {500, 0});   // MOVETOEX
    emf.record(54, {500, 999}); // LINETO
    const QString line = MetafileFixtures::write(m_dir, u"line.emf"_qs, emf.build(1000, 1000));
    const QString png = m_dir.filePath(u"line.png"_qs);
    QCOMPARE(read({u"--size"_qs, u"100"_qs, u"100"_qs, line, png}).status, 0);
    const QImage image(png);
    QCOMPARE(image.size(), QSize(100, 100));
    // The line at x 500 of 1000 falls in column 50 of 100. Its end at y 999 falls at 99.9, in row
    // 99, which is not among the rows looked at.
    for (int y : {0, 50, 98})
        QCOMPARE(image.pixelColor(50, y), QColor(Qt::black));
    // The column beside the line must be wholly clear: shrinking a finished picture could spread
    // some grey into it.
    QCOMPARE(image.pixelColor(49, 50), QColor(Qt::transparent));

    // The proportions kept: 60 x 40 into 30 x 30 is 30 x 20, drawn at that size.
    const QString shapes =
        MetafileFixtures::write(m_dir, u"shapes.emf"_qs, MetafileFixtures::emfShapes());
    const Read fitted = read({u"--size"_qs, u"30"_qs, u"30"_qs, shapes, png});
    // The scale is the smaller of 30 / 60 and 30 / 40, so 0.5. The printed size shows the
    // proportions; the comparison below shows that the picture was drawn at that size and not
    // shrunk to it.
    QCOMPARE(fitted.value(u"image"_qs), u"30x20"_qs);
    QCOMPARE(QImage(png).convertToFormat(QImage::Format_RGBA8888),
             MetafileImage::render(MetafileDocument(MetafileFixtures::emfShapes()),
                                   {QSize(30, 20), {}, {}, MetafileImage::Background::Transparent})
                 .convertToFormat(QImage::Format_RGBA8888));
}

void TestPixbufLoader::recognisedByContent_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("natural");
    QTest::newRow("emf") << MetafileFixtures::emfShapes() << QSize(60, 40);
    QTest::newRow("plain wmf") << MetafileFixtures::wmfShapes() << QSize(80, 60);
    QTest::newRow("placeable wmf") << MetafileFixtures::placeableWmf() << QSize(80, 60);
}

void TestPixbufLoader::recognisedByContent() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, natural);
    // Under another format's extension, an unknown one and none.
    for (const QString& name : {u"picture.png"_qs, u"picture.dat"_qs, u"picture"_qs}) {
        // The same bytes under each name, so the format reported can't hang on the extension.
        const QString path = MetafileFixtures::write(m_dir, name, bytes);
        const Read info = read({u"--info"_qs, path});
        QCOMPARE(info.status, 0);
        QCOMPARE(
            info.value(u"format"_qs),
            QStringLiteral("quillo-metafile %1x%2").arg(natural.width()).arg(natural.height()));
        // A full load must give the size that --info announced, as programs may lay out a picture
        // before they load it.
        QCOMPARE(read({path}).value(u"image"_qs),
                 QStringLiteral("%1x%2").arg(natural.width()).arg(natural.height()));
    }
}

void TestPixbufLoader::limits() {
    const QString huge =
        MetafileFixtures::write(m_dir, u"huge.emf"_qs, MetafileFixtures::halfRedEmf(40000, 20000));
    // Beyond the limits, the size a plain load draws: the largest within them, told without
    // drawing (the helper answers the size alone, which a drawing of it would not do in time).
    const Read info = read({u"--info"_qs, huge});
    QCOMPARE(info.status, 0);
    // Both sides shrink by one factor, 16384 / 40000 = 0.4096, and 20000 * 0.4096 = 8192, so the
    // proportions hold.
    QCOMPARE(info.value(u"format"_qs), u"quillo-metafile 16384x8192"_qs);
    const QString png = m_dir.filePath(u"huge.png"_qs);
    // The natural size does not stand in the way of a small drawing: only the size asked for has
    // to be within the limits.
    const Read small = read({u"--scale"_qs, u"400"_qs, u"200"_qs, huge, png});
    QCOMPARE(small.status, 0);
    const QImage image(png);
    QCOMPARE(image.size(), QSize(400, 200));
    // The red half begins at column 200 of 400; the two samples lie 10 pixels to either side,
    // clear of the edge.
    QCOMPARE(image.pixelColor(190, 100), QColor(Qt::transparent));
    QCOMPARE(image.pixelColor(210, 100), QColor(Qt::red));
    // Asked beyond them: refused with the reason, not drawn.
    const Read refused = read({u"--scale"_qs, u"20000"_qs, u"10000"_qs, huge});
    // Status 1 is pixbuf_read's ordinary error exit, so the child reported a GError and did not
    // crash or time out.
    QCOMPARE(refused.status, 1);
    const QString error = refused.value(u"error"_qs);
    QVERIFY2(error.startsWith(u"1: "_qs) && error.contains(u"beyond the largest image"_qs),
             qPrintable(error)); // INSUFFICIENT_MEMORY
}

void TestPixbufLoader::failures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("fileSize"); // the file made that long (sparse), 0: as it is
    QTest::addColumn<QString>("helper");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    const QString helper = QStringLiteral(QUILLO_METAFILE_PIXELS);
    // Codes as pixbuf_read prints them before the colon.
    const int corrupt = 0, insufficientMemory = 1, failed = 5; // GdkPixbufError
    QTest::newRow("garbage") << QByteArray("not a metafile at all, only words") << qint64(0)
                             << helper << corrupt << u"Not a valid"_qs;
    // A metafile with no records of its own, so the frame in its header is what gets it refused.
    QTest::newRow("frame beyond any picture")
        << EmfBuilder().build(20000000, 10) << qint64(0) << helper << corrupt << u"too large"_qs;
    // One byte over the limit, with a valid metafile at the start, so the length alone is at
    // fault.
    QTest::newRow("a file beyond the largest metafile")
        << MetafileFixtures::emfShapes() << qint64(PictureLimits::MaxMetafileBytes + 1) << helper
        << insufficientMemory << u"The metafile is too large"_qs;
    // The metafile is sound and the helper's path leads nowhere, so the error has to come from
    // starting the helper.
    QTest::newRow("no helper") << MetafileFixtures::emfShapes() << qint64(0)
                               << u"/nonexistent/helper"_qs << failed
                               << u"Cannot run the metafile helper"_qs;
}

void TestPixbufLoader::failures() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, fileSize);
    QFETCH(QString, helper);
    QFETCH(int, code);
    QFETCH(QString, reason);
    const QString path = MetafileFixtures::write(m_dir, u"damaged.emf"_qs, bytes);
    // Lengthens the written file; its first bytes stay those of the row.
    if (fileSize > 0)
        QVERIFY(QFile::resize(path, fileSize));
    // Calls run() itself, as read() offers no way to change the helper.
    const Read got = run(Reader, {path}, helper);
    QCOMPARE(got.status, 1);
    const QString error = got.value(u"error"_qs);
    // The colon and space after the number keep code 1 from matching 10 or more.
    QVERIFY2(error.startsWith(QString::number(code) + u": "_qs) && error.contains(reason),
             qPrintable(got.lines.join(u'\n')));
}

void TestPixbufLoader::thumbnailer() {
    // What GNOME's file managers run for pictures that gdk-pixbuf reads.
    const QString thumbnailer = QStandardPaths::findExecutable(u"gdk-pixbuf-thumbnailer"_qs);
    // Skips this slot alone: the others have run without the thumbnailer, and the program still
    // exits as passed.
    if (thumbnailer.isEmpty())
        QSKIP("gdk-pixbuf-thumbnailer (libgdk-pixbuf2.0-bin) is missing");
    const QString input =
        MetafileFixtures::write(m_dir, u"half.emf"_qs, MetafileFixtures::halfRedEmf(400, 200));
    const QString png = m_dir.filePath(u"thumbnail.png"_qs);
    // run() gives this program the same cache and helper as pixbuf_read. Its status says nothing
    // about Qt, since that check is pixbuf_read's own.
    QCOMPARE(run(thumbnailer, {u"-s"_qs, u"128"_qs, input, png}).status, 0);
    const QImage image(png);
    // 128 / 400 = 0.32, and 200 * 0.32 = 64. The red half then begins at column 64, between the
    // two columns sampled below, 60 and 68.
    QCOMPARE(image.size(), QSize(128, 64));
    QCOMPARE(image.pixelColor(60, 32), QColor(Qt::transparent));
    QCOMPARE(image.pixelColor(68, 32), QColor(Qt::red));
}

int main(int argc, char** argv) {
    // Qt's GUI application is for this process, which draws the expected pictures itself; the
    // children are separate programs.
    QGuiApplication app(argc, argv);
    TestPixbufLoader test;
    QTEST_SET_MAIN_SOURCE_PATH
    if (QTest::qExec(&test, argc, argv) != 0)
        return 1;
    // A failure has already returned 1 above, so the skipped code can't hide one.
    return test.pixbufMissing() ? SkippedExitCode : 0;
}
#include "tst_pixbufloader.moc"
