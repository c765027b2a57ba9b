// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CanvasClipboard.h"
#include "base/PictureLimits.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// A picture whose every pixel differs from its neighbours, so that a lost or shifted pixel
// shows.
QImage pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    return image;
}

QByteArray bytesOf(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// What another program offers: only bytes, in the types it names.
QMimeData* foreign(const QString& type, const QByteArray& bytes) {
    auto* data = new QMimeData;
    data->setData(type, bytes);
    return data;
}

} // namespace

class TestCanvasClipboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyOffersWhatAPlainImageOffers();
    void copiedTypesGiveThePicturesPixels_data();
    void copiedTypesGiveThePicturesPixels();
    void pngIsMadeAtCopyTime();
    void askingBeforeThePngIsReadyKeepsEventsRunning();
    void copyOfNothingEmptiesTheClipboard();
    void pasteTakesTheProgramsOwnPicture();
    void pasteReadsWhatOthersOffer_data();
    void pasteReadsWhatOthersOffer();
    void pasteReadsACopiedPictureFile();
};

void TestCanvasClipboard::copyOffersWhatAPlainImageOffers() {
    const QImage picture = pattern(40, 30);
    ClipboardImageData ours(picture);
    QMimeData plain;
    plain.setImageData(picture);
    // Qt's clipboard offers every image type it writes for data that has an image.
    QCOMPARE(ours.formats(), plain.formats());
    QVERIFY(ours.hasImage());
    QCOMPARE(qvariant_cast<QImage>(ours.imageData()), picture);
    // The PNG is the one Qt's clipboard writes for a plain image, for both types it serves it
    // under.
    QCOMPARE(ours.data(QStringLiteral("image/png")), bytesOf(picture, "PNG"));
    QCOMPARE(ours.data(QStringLiteral("application/x-qt-image")), bytesOf(picture, "PNG"));
    QVERIFY(ours.data(QStringLiteral("text/plain")).isEmpty());
}

void TestCanvasClipboard::copiedTypesGiveThePicturesPixels_data() {
    QTest::addColumn<QString>("type");
    for (const QByteArray& type : QImageWriter::supportedMimeTypes()) {
        // Icons and cursors hold 256 x 256 at most, bitmaps and grey maps lose the colours.
        if (type == "image/png" || type == "image/bmp" || type == "image/jpeg" ||
            type == "image/ppm" || type == "image/xpm")
            QTest::newRow(type.constData()) << QString::fromLatin1(type);
    }
}

void TestCanvasClipboard::copiedTypesGiveThePicturesPixels() {
    QFETCH(QString, type);
    const QImage picture = pattern(37, 23);
    ClipboardImageData data(picture);
    const QByteArray bytes = data.data(type);
    QVERIFY(!bytes.isEmpty());
    const QImage read = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(read.size(), picture.size());
    if (type == QLatin1String("image/jpeg"))
        QCOMPARE(read, QImage::fromData(bytesOf(picture, "JPEG")).convertToFormat(read.format()));
    else
        QCOMPARE(read, picture);
}

void TestCanvasClipboard::pngIsMadeAtCopyTime() {
    CanvasClipboard clipboard(QGuiApplication::clipboard());
    clipboard.copy(pattern(400, 220));
    const auto* data =
        qobject_cast<const ClipboardImageData*>(QGuiApplication::clipboard()->mimeData());
    QVERIFY(data);
    // Nobody has asked for it: it is made anyway, so another program's request finds it ready.
    QTRY_VERIFY_WITH_TIMEOUT(data->isPngReady(), 20000);
}

void TestCanvasClipboard::askingBeforeThePngIsReadyKeepsEventsRunning() {
    // Every pool thread is held, so the PNG cannot be ready when it is asked for; only a timer
    // of this thread lets them go (or, should this thread stop, their own deadline).
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore release;
    std::atomic<int> holding = 0;
    const int threads = pool->maxThreadCount();
    for (int i = 0; i < threads; ++i) {
        pool->start([&] {
            ++holding;
            release.tryAcquire(1, 10000);
        });
    }
    QTRY_COMPARE(holding.load(), threads);

    const QImage picture = pattern(64, 48);
    ClipboardImageData data(picture);
    QVERIFY(!data.isPngReady());
    bool timerRan = false;
    QTimer::singleShot(0, this, [&] {
        timerRan = true;
        release.release(threads);
    });
    const QByteArray png = data.data(QStringLiteral("image/png"));
    QVERIFY2(timerRan, "this thread's events ran while the PNG was awaited");
    QCOMPARE(png, bytesOf(picture, "PNG"));
    pool->waitForDone();
}

void TestCanvasClipboard::copyOfNothingEmptiesTheClipboard() {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    CanvasClipboard(QGuiApplication::clipboard()).copy(QImage());
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    QVERIFY(CanvasClipboard(QGuiApplication::clipboard()).paste().isNull());
}

void TestCanvasClipboard::pasteTakesTheProgramsOwnPicture() {
    CanvasClipboard clipboard(QGuiApplication::clipboard());
    const QImage picture = pattern(640, 480);
    clipboard.copy(picture);
    const QImage pasted = clipboard.paste();
    QCOMPARE(pasted, picture);
    // Taken as it is, not decoded again: it shares the copied pixels.
    QCOMPARE(pasted.constBits(), picture.constBits());
}

void TestCanvasClipboard::pasteReadsWhatOthersOffer_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected"); // null: nothing to paste
    const QImage picture = pattern(61, 17);
    QTest::newRow("PNG") << "image/png" << bytesOf(picture, "PNG") << picture;
    QTest::newRow("another Qt program's own type")
        << "application/x-qt-image" << bytesOf(picture, "PNG") << picture;
    QTest::newRow("BMP") << "image/bmp" << bytesOf(picture, "BMP") << picture;

    QImage translucent(4, 1, QImage::Format_ARGB32);
    translucent.fill(Qt::transparent);
    translucent.setPixel(1, 0, qRgba(255, 0, 0, 255));
    QImage onWhite(4, 1, QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    onWhite.setPixel(1, 0, qRgb(255, 0, 0));
    QTest::newRow("transparent parts on white")
        << "image/png" << bytesOf(translucent, "PNG") << onWhite;

    const QImage tooWide(PictureLimits::MaxDimension + 1, 1, QImage::Format_Mono);
    QTest::newRow("wider than a picture may be")
        << "image/png" << bytesOf(tooWide, "PNG") << QImage();
    QTest::newRow("not an image") << "image/png" << QByteArray("no picture here") << QImage();
    QTest::newRow("text only") << "text/plain" << QByteArray("a picture") << QImage();
}

void TestCanvasClipboard::pasteReadsWhatOthersOffer() {
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    const std::unique_ptr<QMimeData> data(foreign(type, bytes));
    const QImage pasted = CanvasClipboard::imageFrom(data.get());
    if (expected.isNull()) {
        QVERIFY(pasted.isNull());
        return;
    }
    QCOMPARE(pasted.format(), QImage::Format_RGB32);
    QCOMPARE(pasted, expected);
}

void TestCanvasClipboard::pasteReadsACopiedPictureFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copied.bmp"));
    const QImage picture = pattern(30, 20);
    QVERIFY(picture.save(path, "BMP"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QCOMPARE(CanvasClipboard::imageFrom(&data), picture);
    // Two files are no picture.
    data.setUrls({QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)});
    QVERIFY(CanvasClipboard::imageFrom(&data).isNull());
}

QTEST_MAIN(TestCanvasClipboard)
#include "tst_canvasclipboard.moc"
