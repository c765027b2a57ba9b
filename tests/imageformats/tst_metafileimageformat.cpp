// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageformats/MetafileImageHandler.h"
#include "metafile/MetafileDocument.h"
#include "tests/support/MetafileBuilders.h"
#include "tests/support/MetafileFixtures.h"

#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

// Qt's QImageReader finds the plug-in through QT_PLUGIN_PATH, set to the build by CTest; the
// handler itself is also linked, so that a test can watch what it draws on.

namespace {

// The device size of each play since the last watchPlays(), in order. It is at file scope so that
// a lambda without captures can append to it.
QList<QSize> playedDevices;

// The list is emptied before the watcher is set, so a test sees its own plays only. The watcher
// stays in place until setPlayWatcher(nullptr) is called.
void watchPlays() {
    playedDevices.clear();
    MetafileDocument::setPlayWatcher([](QSize device) { playedDevices.append(device); });
}

} // namespace

class TestMetafileImageFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transparentWhereNothingIsDrawn();
    void initTestCase();
    void pluginIsFound();
    void scaledSizeEqualsRenderTool_data();
    void scaledSizeEqualsRenderTool();
    void recognisedByContent_data();
    void recognisedByContent();
    void sizeWithoutDrawing();
    void scaledSizeDrawsVectorsAtThatSize();
    void clipRects_data();
    void clipRects();
    void allocationLimit_data();
    void allocationLimit();
    void frameBeyondLimits();
    void damagedFiles_data();
    void damagedFiles();

private:
    // One folder serves the whole run, unlike a folder made in init(). Rows write to the same
    // names again, such as damaged.emf, so a test must write its file before reading it.
    QTemporaryDir m_dir;
};

void TestMetafileImageFormat::initTestCase() {
    // Qt Test runs this once at the start and skips the tests if it fails, so a wrong environment
    // gives this one message instead of a failure in each test that needs the plug-in.
    QVERIFY2(qEnvironmentVariable("QT_PLUGIN_PATH").contains(u"plugins"),
             "run through CTest, which points QT_PLUGIN_PATH at the build's plug-ins");
}

void TestMetafileImageFormat::pluginIsFound() {
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    QVERIFY(formats.contains("emf"));
    QVERIFY(formats.contains("wmf"));
    const QList<QByteArray> types = QImageReader::supportedMimeTypes();
    for (const char* type : {"image/emf", "image/wmf", "image/x-emf", "image/x-wmf"})
        QVERIFY2(types.contains(type), type);
    // The mapping is checked in both directions: a MIME type must lead to its own format alone, so
    // that a WMF type does not offer EMF as well.
    QCOMPARE(QImageReader::imageFormatsForMimeType("image/x-wmf"), QList<QByteArray>{"wmf"});
    QCOMPARE(QImageReader::imageFormatsForMimeType("image/emf"), QList<QByteArray>{"emf"});
}

void TestMetafileImageFormat::scaledSizeEqualsRenderTool_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QSize>("size");
    for (const MetafileFixture& fixture : MetafileFixtures::all()) {
        // A default QSize is -1 x -1 and not valid, which the test takes as "ask for no size".
        QTest::addRow("%s, natural size", fixture.name)
            << fixture.bytes << fixture.suffix << QSize();
        // The factors differ on purpose, so the proportions change: a natural size of 100 x 50
        // would be asked for at 300 x 100. Mixing up width and height, or keeping the proportions,
        // would then show.
        QTest::addRow("%s, 3 x 2 times", fixture.name)
            << fixture.bytes << fixture.suffix
            << QSize(fixture.natural.width() * 3, fixture.natural.height() * 2);
    }
}

void TestMetafileImageFormat::scaledSizeEqualsRenderTool() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(QSize, size);
    const QString input =
        MetafileFixtures::write(m_dir, QStringLiteral("picture.") + suffix, bytes);
    const QString png = m_dir.filePath(QStringLiteral("tool.png"));
    // The tool takes the input, the output and, for a scaled row, a width and a height. Without
    // the last two it draws at the natural size, as the reader does without a scaled size.
    QStringList arguments{input, png};
    if (size.isValid())
        arguments << QString::number(size.width()) << QString::number(size.height());
    QProcess tool;
    tool.start(QStringLiteral(QUILLO_METAFILE_RENDER), arguments);
    // False if the tool could not be started, as well as when it is still running after 60
    // seconds.
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);

    QImageReader reader(input);
    if (size.isValid())
        reader.setScaledSize(size);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    // Both are brought to RGB32 first, since the PNG may load in another pixel format than the
    // plug-in gives. After that the pixels must match exactly, with no tolerance; transparency is
    // not compared.
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32),
             QImage(png).convertToFormat(QImage::Format_RGB32));
}

void TestMetafileImageFormat::recognisedByContent_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("emf") << MetafileFixtures::emfShapes() << QByteArray("emf");
    QTest::newRow("plain wmf") << MetafileFixtures::wmfShapes() << QByteArray("wmf");
    QByteArray disk = MetafileFixtures::wmfShapes();
    disk[0] = 2; // a disk metafile rather than one in memory: the same records
    QTest::newRow("plain wmf on disk") << disk << QByteArray("wmf");
    QTest::newRow("placeable wmf") << MetafileFixtures::placeableWmf() << QByteArray("wmf");
}

void TestMetafileImageFormat::recognisedByContent() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, format);
    // Under another format's extension, an unknown one and none.
    for (const QString& name : {u"picture.png"_qs, u"picture.dat"_qs, u"picture"_qs}) {
        QImageReader reader(MetafileFixtures::write(m_dir, name, bytes));
        QVERIFY2(reader.canRead(), qPrintable(name));
        QCOMPARE(reader.format(), format);
        QVERIFY2(!reader.read().isNull(), qPrintable(name + u": "_qs + reader.errorString()));
    }
    // A buffer has no file name, so the format can come from the content alone.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QImageReader fromDevice(&buffer);
    // Asking for the format must leave the data in place, as read() below needs it from its
    // beginning.
    QCOMPARE(fromDevice.format(), format);
    QVERIFY(!fromDevice.read().isNull());
    // Other files are left to their own readers.
    QByteArray png;
    QBuffer pngBuffer(&png);
    QVERIFY(pngBuffer.open(QIODevice::WriteOnly));
    QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(&pngBuffer, "png"));
    QCOMPARE(MetafileImageHandler::formatOf(&pngBuffer), QByteArray());
}

void TestMetafileImageFormat::sizeWithoutDrawing() {
    // A sheet whose natural size would take 557 MB of pixels: told at the largest size within
    // Qt's default limit of 128 MB.
    const QString path = MetafileFixtures::write(m_dir, QStringLiteral("sheet.emf"),
                                                 MetafileFixtures::halfRedEmf(14031, 9921));
    QImageReader reader(path);
    watchPlays();
    QCOMPARE(reader.size(), QSize(6888, 4870));
    MetafileDocument::setPlayWatcher(nullptr);
    QVERIFY(playedDevices.isEmpty());

    // The handler, watched directly: the size reads the header and draws nothing.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    MetafileImageHandler handler;
    handler.setDevice(&file);
    QVERIFY(handler.canRead());
    watchPlays();
    QCOMPARE(handler.option(QImageIOHandler::Size).toSize(), QSize(6888, 4870));
    QVERIFY(playedDevices.isEmpty());
    handler.setOption(QImageIOHandler::ScaledSize, QSize(400, 283));
    QImage image;
    QVERIFY(handler.read(&image));
    MetafileDocument::setPlayWatcher(nullptr);
    QCOMPARE(playedDevices, QList<QSize>{QSize(400, 283)});
    QCOMPARE(image.size(), QSize(400, 283));
}

void TestMetafileImageFormat::transparentWhereNothingIsDrawn() {
    const QString path = MetafileFixtures::write(m_dir, QStringLiteral("ellipse.emf"),
                                                 MetafileFixtures::emfEllipse());
    QImageReader reader(path);
    const QImage image = reader.read();
    QVERIFY(image.hasAlphaChannel());
    const QString fault = MetafileFixtures::ellipseFault(image);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestMetafileImageFormat::scaledSizeDrawsVectorsAtThatSize() {
    // A one-pixel line of a 1000 x 1000 picture, drawn at 100 x 100: a picture drawn at its
    // natural size and shrunk would show it grey or not at all.
    EmfBuilder emf;
    emf.record(27, {500, 0});   // MOVETOEX
    emf.record(54, {500, 999}); // LINETO
    const QString path =
        MetafileFixtures::write(m_dir, QStringLiteral("line.emf"), emf.build(1000, 1000));
    QImageReader reader(path);
    reader.setScaledSize(QSize(100, 100));
    const QImage image = reader.read();
    QCOMPARE(image.size(), QSize(100, 100));
    for (int y : {0, 50, 98})
        QCOMPARE(image.pixelColor(50, y), QColor(Qt::black));
    QCOMPARE(image.pixelColor(49, 50), QColor(Qt::transparent));
}

void TestMetafileImageFormat::clipRects_data() {
    QTest::addColumn<QSize>("scaledSize");
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<QRect>("scaledClip");
    QTest::addColumn<QSize>("expectedSize");
    QTest::addColumn<QPoint>("firstRed"); // the red quarter's corner; (-1, -1): none
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("limitMb"); // -1: Qt's default
    // The picture is 200 x 100, red from (100, 50) on. Scales differ across and down, so that
    // each is seen.
    const QSize small(200, 100);
    QTest::newRow("clip across the corner") << QSize() << QRect(90, 40, 20, 20) << QRect()
                                            << QSize(20, 20) << QPoint(10, 10) << small << -1;
    QTest::newRow("clip on the white half") << QSize() << QRect(0, 0, 50, 100) << QRect()
                                            << QSize(50, 100) << QPoint(-1, -1) << small << -1;
    QTest::newRow("clip beyond the picture is cut to it")
        << QSize() << QRect(150, 50, 500, 500) << QRect() << QSize(50, 50) << QPoint(0, 0) << small
        << -1;
    QTest::newRow("clip then scaled") << QSize(80, 160) << QRect(80, 30, 40, 40) << QRect()
                                      << QSize(80, 160) << QPoint(40, 80) << small << -1;
    QTest::newRow("scaled clip") << QSize(400, 400) << QRect() << QRect(180, 190, 40, 20)
                                 << QSize(40, 20) << QPoint(20, 10) << small << -1;
    QTest::newRow("clip, scale and scaled clip")
        << QSize(400, 400) << QRect(50, 25, 100, 50) << QRect(150, 190, 100, 20) << QSize(100, 20)
        << QPoint(50, 10) << small << -1;
    // 4000 x 2000 takes 31 MB; within a limit of 1 MB the host is told 724 x 362 (red from
    // (362, 181) on) and clips in that size's pixels.
    const QSize large(4000, 2000);
    QTest::newRow("fitted to the limit, clip across the corner")
        << QSize() << QRect(352, 171, 20, 20) << QRect() << QSize(20, 20) << QPoint(10, 10) << large
        << 1;
    QTest::newRow("fitted to the limit, clip then scaled")
        << QSize(80, 160) << QRect(342, 151, 40, 40) << QRect() << QSize(80, 160) << QPoint(40, 120)
        << large << 1;
    QTest::newRow("fitted to the limit, clip and scaled clip")
        << QSize() << QRect(262, 81, 200, 200) << QRect(90, 95, 20, 10) << QSize(20, 10)
        << QPoint(10, 5) << large << 1;
}

void TestMetafileImageFormat::clipRects() {
    QFETCH(QSize, scaledSize);
    QFETCH(QRect, clip);
    QFETCH(QRect, scaledClip);
    QFETCH(QSize, expectedSize);
    QFETCH(QPoint, firstRed);
    QFETCH(QSize, picture);
    QFETCH(int, limitMb);
    const int defaultLimit = QImageReader::allocationLimit();
    const auto restore = qScopeGuard([&] { QImageReader::setAllocationLimit(defaultLimit); });
    if (limitMb >= 0)
        QImageReader::setAllocationLimit(limitMb);
    const QString path =
        MetafileFixtures::write(m_dir, QStringLiteral("quarter.emf"),
                                MetafileFixtures::quarterRedEmf(picture.width(), picture.height()));
    QImageReader reader(path);
    if (scaledSize.isValid())
        reader.setScaledSize(scaledSize);
    if (!clip.isNull())
        reader.setClipRect(clip);
    if (!scaledClip.isNull())
        reader.setScaledClipRect(scaledClip);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), expectedSize);
    const QPoint last(image.width() - 1, image.height() - 1);
    if (firstRed.x() < 0) {
        QCOMPARE(image.pixelColor(last), QColor(Qt::transparent));
        return;
    }
    // Along the bottom row and down the right column: white up to the corner, red from it.
    QCOMPARE(image.pixelColor(firstRed.x(), last.y()), QColor(Qt::red));
    QCOMPARE(image.pixelColor(last.x(), firstRed.y()), QColor(Qt::red));
    QCOMPARE(image.pixelColor(last), QColor(Qt::red));
    if (firstRed.x() > 0)
        QCOMPARE(image.pixelColor(firstRed.x() - 1, last.y()), QColor(Qt::transparent));
    if (firstRed.y() > 0)
        QCOMPARE(image.pixelColor(last.x(), firstRed.y() - 1), QColor(Qt::transparent));
}

void TestMetafileImageFormat::allocationLimit_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QSize>("scaledSize");
    QTest::addColumn<int>("limitMb");    // -1: Qt's default
    QTest::addColumn<QSize>("expected"); // empty: refused
    QTest::addColumn<QString>("warning");
    // A few records whose frame says 16000 x 16000: 977 MB of pixels.
    const QByteArray claim = MetafileFixtures::halfRedEmf(16000, 16000);
    const QByteArray small = MetafileFixtures::halfRedEmf(2000, 2000); // 15.3 MB
    const QByteArray large = MetafileFixtures::halfRedEmf(6000, 6000); // 137.3 MB
    const QByteArray wide = MetafileFixtures::halfRedEmf(7000, 3000);  // 80.1 MB
    const QString overLimit = u"beyond the allocation limit"_qs;
    // Without a size asked for, the natural size where it fits the limit, else the largest with
    // its proportions that does (128 MB: 5792 x 5792 at most).
    QTest::newRow("a small file's huge claim, Qt's default limit")
        << claim << QSize(16000, 16000) << QSize() << -1 << QSize(5792, 5792) << QString();
    QTest::newRow("the same at a size asked for")
        << claim << QSize(16000, 16000) << QSize(1000, 1000) << -1 << QSize(1000, 1000)
        << QString();
    QTest::newRow("beyond Qt's default limit")
        << large << QSize(6000, 6000) << QSize() << -1 << QSize(5792, 5792) << QString();
    QTest::newRow("a lowered limit, below the image")
        << small << QSize(2000, 2000) << QSize() << 15 << QSize(1982, 1982) << QString();
    QTest::newRow("a lowered limit, at the image")
        << small << QSize(2000, 2000) << QSize() << 16 << QSize(2000, 2000) << QString();
    QTest::newRow("a lowered limit, proportions kept")
        << wide << QSize(7000, 3000) << QSize() << 10 << QSize(2473, 1059) << QString();
    QTest::newRow("a raised limit")
        << large << QSize(6000, 6000) << QSize() << 138 << QSize(6000, 6000) << QString();
    QTest::newRow("no limit") << large << QSize(6000, 6000) << QSize() << 0 << QSize(6000, 6000)
                              << QString();
    // A size the host asks for is drawn as asked or refused, never fitted.
    QTest::newRow("a size asked for beyond the limit")
        << small << QSize(2000, 2000) << QSize(2000, 2000) << 15 << QSize() << overLimit;
    QTest::newRow("a size asked for beyond Qt's default limit")
        << small << QSize(2000, 2000) << QSize(6000, 6000) << -1 << QSize() << overLimit;
    QTest::newRow("no limit, still the picture limits")
        << large << QSize(6000, 6000) << QSize(20000, 20000) << 0 << QSize()
        << u"beyond the largest image"_qs;
}

void TestMetafileImageFormat::allocationLimit() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, natural);
    QFETCH(QSize, scaledSize);
    QFETCH(int, limitMb);
    QFETCH(QSize, expected);
    QFETCH(QString, warning);
    const int defaultLimit = QImageReader::allocationLimit();
    const auto restore = qScopeGuard([&] { QImageReader::setAllocationLimit(defaultLimit); });
    if (limitMb >= 0)
        QImageReader::setAllocationLimit(limitMb);
    const QString path = MetafileFixtures::write(m_dir, QStringLiteral("limit.emf"), bytes);
    QImageReader reader(path);
    if (scaledSize.isValid())
        reader.setScaledSize(scaledSize);
    // A refusal says why in the host's log, as Qt's own readers do.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    watchPlays();
    const QSize told = reader.size();
    const QImage image = reader.read();
    MetafileDocument::setPlayWatcher(nullptr);
    if (expected.isEmpty()) {
        QVERIFY(image.isNull());
        QVERIFY(playedDevices.isEmpty());
        return;
    }
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), expected);
    if (limitMb != 0)
        QVERIFY(image.sizeInBytes() <= qint64(QImageReader::allocationLimit()) << 20);
    if (scaledSize.isValid())
        return;
    // What the host is told is what it gets, the picture's proportions within a pixel.
    QCOMPARE(told, image.size());
    QVERIFY(image.width() <= natural.width() && image.height() <= natural.height());
    // Some one scale gives both sides within a pixel.
    const double widest = (image.width() + 1.0) / natural.width();
    const double narrowest = (image.width() - 1.0) / natural.width();
    const double tallest = (image.height() + 1.0) / natural.height();
    const double shortest = (image.height() - 1.0) / natural.height();
    QVERIFY2(std::max(narrowest, shortest) <= std::min(widest, tallest),
             qPrintable(u"%1 x %2"_qs.arg(image.width()).arg(image.height())));
    // The whole picture, drawn at that size: the red half begins halfway across.
    const int middle = image.width() / 2;
    QCOMPARE(image.pixelColor(middle - 2, image.height() / 2), QColor(Qt::transparent));
    QCOMPARE(image.pixelColor(middle + 2, image.height() / 2), QColor(Qt::red));
}

void TestMetafileImageFormat::frameBeyondLimits() {
    // 40000 x 20000 is beyond the picture limits (16384 a side): Size tells the frame, the
    // image is the largest within the limits with its proportions, for a host that allows
    // images that large (512 MB).
    const QString path = MetafileFixtures::write(m_dir, QStringLiteral("huge.emf"),
                                                 MetafileFixtures::halfRedEmf(40000, 20000));
    const int defaultLimit = QImageReader::allocationLimit();
    const auto restore = qScopeGuard([&] { QImageReader::setAllocationLimit(defaultLimit); });
    QImageReader::setAllocationLimit(0);
    QImageReader reader(path);
    QCOMPARE(reader.size(), QSize(40000, 20000));
    const QImage image = reader.read();
    QCOMPARE(image.size(), QSize(16384, 8192));
    QCOMPARE(image.pixelColor(8100, 4000), QColor(Qt::transparent));
    QCOMPARE(image.pixelColor(8300, 4000), QColor(Qt::red));

    // A scaled size beyond them is refused, not drawn.
    QImageReader tooLarge(path);
    tooLarge.setScaledSize(QSize(20000, 10000));
    QVERIFY(tooLarge.read().isNull());
    QVERIFY(!tooLarge.errorString().isEmpty());
}

void TestMetafileImageFormat::damagedFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The damaged rows are made from copies of this; QByteArray copies on write, so changing one
    // leaves the others whole.
    const QByteArray good = MetafileFixtures::halfRedEmf(40, 20);
    QTest::newRow("garbage") << QByteArray("not a metafile at all, only words")
                             << u"Not a valid"_qs;
    // An EMF header takes at least 88 bytes, so 60 cut it off in the middle.
    QTest::newRow("truncated header") << good.left(60) << u"Not a valid"_qs;
    QByteArray badSize = good;
    // Offset 4 is the low byte of the header record's little-endian size field, so setting it to
    // 0xff makes the size at least 255.
    badSize[4] = char(0xff); // a header size beyond the file
    QTest::newRow("header size beyond the file") << badSize << u"header is invalid"_qs;
    QTest::newRow("frame beyond any picture")
        << EmfBuilder().build(20000000, 10) << u"too large"_qs;
    QByteArray cutRecords = good;
    cutRecords.chop(30); // the last records cut short: played as far as they hold
    // An empty reason marks the row that must still give an image.
    QTest::newRow("records cut short") << cutRecords << QString();
}

void TestMetafileImageFormat::damagedFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = MetafileFixtures::write(m_dir, QStringLiteral("damaged.emf"), bytes);
    QImageReader reader(path);
    const QImage image = reader.read();
    // The header is intact here, so the image has its full 40 x 20 size although the end of the
    // records is gone.
    if (reason.isEmpty()) {
        QCOMPARE(image.size(), QSize(40, 20));
        return;
    }
    QVERIFY(image.isNull());
    QVERIFY(!reader.errorString().isEmpty());
    // UnknownError is the value a reader starts with, so anything else shows that the failure was
    // really reported.
    QCOMPARE_NE(reader.error(), QImageReader::UnknownError);

    // The handler keeps the reason.
    QFile file(path);
    // The handler is asked directly because QImageReader gives a general text of its own when a
    // handler's read fails. The handler does not own the device, so the file has to outlive it.
    QVERIFY(file.open(QIODevice::ReadOnly));
    MetafileImageHandler handler;
    handler.setDevice(&file);
    QImage out;
    // read() is called without canRead() before it, so it must detect the damage by itself.
    QVERIFY(!handler.read(&out));
    QVERIFY2(handler.errorString().contains(reason), qPrintable(handler.errorString()));
}

QTEST_MAIN(TestMetafileImageFormat)
#include "tst_metafileimageformat.moc"
