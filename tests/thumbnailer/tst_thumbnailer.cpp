// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/QuilloError.h"
#include "metafile/MetafileDocument.h"
#include "tests/support/MetafileFixtures.h"
#include "thumbnailer/Thumbnailer.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks previews from the size calculation through drawing to the written PNG. Qt Test runs the
// private slots in order, and a slot ending in _data supplies the rows for the slot of the same
// name. Most tests write a generated metafile into one shared temporary folder and pass its path
// to Thumbnailer::render. Refusals are expected as QuilloError, and a watcher on MetafileDocument
// reveals the size at which a picture is really played.
class TestThumbnailer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fitKeepsProportions_data();
    void fitKeepsProportions();
    void hugePictureIsDrawnAtPreviewSize();
    void naturalSizeIsNeverDrawn();
    void refusesWhatItCannotShow_data();
    void refusesWhatItCannotShow();
    void failedWriteLeavesNoFile();

private:
    QTemporaryDir m_dir;
};

void TestThumbnailer::fitKeepsProportions_data() {
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("landscape") << QSize(400, 200) << 128 << QSize(128, 64);
    // The longer side becomes 256 and the other is rounded: 10200 * 256 / 13200 = 197.8, so 198.
    QTest::newRow("portrait") << QSize(10200, 13200) << 256 << QSize(198, 256);
    QTest::newRow("small is enlarged") << QSize(16, 8) << 128 << QSize(128, 64);
    // 1 * 128 / 16384 is far below one pixel, so the short side is held at 1 instead of rounding
    // to 0.
    QTest::newRow("a thin line keeps a pixel") << QSize(16384, 1) << 128 << QSize(128, 1);
    // QSize() is the invalid size, -1 x -1, not 0 x 0.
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
    // The colours meet at x = 64, so both samples lie well away from any blended edge.
    QCOMPARE(image.pixelColor(10, 32), QColor(Qt::white));
    QCOMPARE(image.pixelColor(118, 32), QColor(Qt::red));

    const QString png = m_dir.filePath(QStringLiteral("huge.png"));
    Thumbnailer::writePng(image, png);
    // The PNG may load in another pixel format, and images of different formats can compare
    // unequal despite equal pixels.
    QCOMPARE(QImage(png).convertToFormat(QImage::Format_RGB32), image);
}

namespace {

// At file scope, so that the watcher lambda can fill it without a capture.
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
    // Removed again so that plays in later tests are not recorded.
    MetafileDocument::setPlayWatcher(nullptr);
    QCOMPARE(image.size(), QSize(400, 283));
    // Exactly one entry: a second play, or one at natural size, fails here. The height is 9921 *
    // 400 / 14031 = 282.8, so 283.
    QCOMPARE(playedDevices, QList<QSize>{QSize(400, 283)});
    QCOMPARE(image.pixelColor(390, 270), QColor(Qt::red));
    QCOMPARE(image.pixelColor(10, 270), QColor(Qt::white));
}

void TestThumbnailer::refusesWhatItCannotShow_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("size");
    const QByteArray good = MetafileFixtures::halfRedEmf(40, 20);
    QTest::newRow("garbage") << QByteArray("not a metafile at all, only words") << 128;
    QTest::newRow("empty file") << QByteArray() << 128;
    // The builder's header takes 88 bytes, so 60 end inside it.
    QTest::newRow("truncated header") << good.left(60) << 128;
    // Valid bytes here and in the next row, so only the size can be the reason for refusal.
    QTest::newRow("size zero") << good << 0;
    QTest::newRow("size beyond the maximum") << good << Thumbnailer::MaxSize + 1;
}

void TestThumbnailer::refusesWhatItCannotShow() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, size);
    // Each row overwrites the same file.
    const QString path = MetafileFixtures::write(m_dir, QStringLiteral("bad.emf"), bytes);
    QVERIFY_THROWS_EXCEPTION(QuilloError, Thumbnailer::render(path, size));
}

void TestThumbnailer::failedWriteLeavesNoFile() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The folder "missing" is never created, so the file cannot be opened for writing.
    const QString inMissingFolder = m_dir.filePath(QStringLiteral("missing/out.png"));
    QVERIFY_THROWS_EXCEPTION(QuilloError, Thumbnailer::writePng(image, inMissingFolder));
    QVERIFY(!QFile::exists(inMissingFolder));
}

QTEST_MAIN(TestThumbnailer)
#include "tst_thumbnailer.moc"
