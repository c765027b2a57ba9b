// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CanvasDocument.h"
#include "files/FileListModel.h"
#include "files/PictureFiles.h"
#include "files/codecs/BmpWriter.h"
#include "tests/support/TestImages.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Opening and saving as services of their own, without any window: what reaches the document,
// the file list and the disk, and what a failure leaves alone.
class TestPictureFilesService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this by its name before each test function, and once more for each row of a
    // _data table, so no row sees what another left behind.
    void init();
    void openAtCanvasSizeAndAtOwnSize_data();
    void openAtCanvasSizeAndAtOwnSize();
    void failedOpenChangesNothing();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void readingAndPixelWorkGoThroughTheRunner();
    void cancelledOpenChangesNothingWhileItsWorkGoesOn();
    void saveWritesTheKeptCanvasAndListsIt();
    void failedSaveKeepsTheOldFileAndTheName();
    void emptyCanvasIsRefusedBeforeAnyFile();
    void colourTheFileCannotHoldSavesAtFullDepth_data();
    void colourTheFileCannotHoldSavesAtFullDepth();

private:
    // A bitmap file at the image's own depth.
    QString writeBmp(const QString& name, const QImage& image) {
        const QString path = m_folder->filePath(name);
        QFile file(path);
        // QVERIFY returns without a value, so it cannot stand in a function that returns a path.
        // qFatal ends the whole run instead, as a test going on without its input would fail for
        // the wrong reason.
        if (!file.open(QIODevice::WriteOnly) || file.write(BmpWriter::encode(image)) < 0)
            qFatal("cannot write %s", qPrintable(path));
        // The path is used only after the file goes out of scope, which flushes and closes it, so
        // readers find all the bytes on the disk.
        return path;
    }
    // The tests hand raw pointers to the document and the list to a local PictureFiles. That
    // object is gone when its test returns, before init() replaces what it points to.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CanvasDocument> m_document;
    std::unique_ptr<FileListModel> m_fileList;
};

void TestPictureFilesService::init() {
    // Replacing the old folder object also removes its folder from the disk, so fixed names such
    // as blue.bmp can be used again in other tests.
    m_folder = std::make_unique<QTemporaryDir>();
    m_document = std::make_unique<CanvasDocument>();
    m_fileList = std::make_unique<FileListModel>();
}

void TestPictureFilesService::openAtCanvasSizeAndAtOwnSize_data() {
    QTest::addColumn<bool>("atCanvasSize");
    QTest::addColumn<QSize>("pictureSize");
    // The file is 600×100, so at canvas size both sides must change, to 400×220. A mix-up of the
    // two ways of opening shows in the size alone.
    QTest::newRow("canvas size") << true << QSize(400, 220);
    QTest::newRow("own size") << false << QSize(600, 100);
}

void TestPictureFilesService::openAtCanvasSizeAndAtOwnSize() {
    QFETCH(bool, atCanvasSize);
    QFETCH(QSize, pictureSize);
    const QString path = writeBmp(QStringLiteral("red.bmp"), solid(600, 100, Qt::red));
    // Set only so that the open has an effect to clear: the check of inverted further down would
    // pass on a new document without it.
    m_document->setInverted(true);
    PictureFiles files(m_document.get(), m_fileList.get());

    const PictureFiles::Result result = files.open(path, atCanvasSize, false);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(m_document->fileName(), path);
    QCOMPARE(m_document->openedAtCanvasSize(), atCanvasSize);
    QVERIFY(!m_document->effects().inverted);
    QCOMPARE(m_document->picture().size(), pictureSize);
    // The restore point has to follow the picture, since a save writes what was kept and not what
    // is shown.
    QCOMPARE(m_document->restorePoint().size(), pictureSize);
    QCOMPARE(m_document->picture().bitmap().pixelColor(5, 5), QColor(Qt::red));
    // At canvas size the canvas's white below the picture is part of it.
    if (atCanvasSize)
        QCOMPARE(m_document->picture().bitmap().pixelColor(5, 150), QColor(Qt::white));
    QCOMPARE(m_fileList->count(), 1);
    QCOMPARE(m_fileList->row(0).path, path);
    QCOMPARE(m_fileList->row(0).kind, FileListModel::OpenedKind);
    QCOMPARE(m_fileList->row(0).openedAtCanvasSize, atCanvasSize);

    // From the file list again: the list stays as it is.
    QVERIFY(files.reopen(path, atCanvasSize, false).ok());
    QCOMPARE(m_fileList->count(), 1);
}

void TestPictureFilesService::failedOpenChangesNothing() {
    // Picture, restore point and flip are all moved away from a new document's state, so that an
    // open which resets any of them before it fails is caught.
    m_document->setPicture(solid(400, 220, Qt::green));
    m_document->keepPictureAsRestorePoint();
    m_document->setFlipped(true);
    // A QImage of the test's own: a later change to the document's picture cannot change it, and
    // the comparison below is by pixels.
    const QImage picture = m_document->picture().bitmap();
    PictureFiles files(m_document.get(), m_fileList.get());

    const QString missing = m_folder->filePath(QStringLiteral("missing.bmp"));
    const PictureFiles::Result result = files.open(missing, false, false);
    QVERIFY(!result.ok());
    // The message has to name the file, so that the user can tell which one failed.
    QVERIFY2(result.error.contains(missing), qPrintable(result.error));
    QCOMPARE(m_document->picture().bitmap(), picture);
    QVERIFY(m_document->effects().flipped);
    QCOMPARE(m_document->fileName(), CanvasDocument::UntitledName);
    QCOMPARE(m_document->restorePoint().pixelColor(0, 0), QColor(Qt::green));
    QCOMPARE(m_fileList->count(), 0);
}

void TestPictureFilesService::onlyRegularFilesAreRead_data() {
    QTest::addColumn<QString>("name");
    // The start of each name tells the test what to create at that path, so a new row needs a
    // branch there. The endings are those of pictures.
    QTest::newRow("a FIFO, as a stalled share would hold the open") << "stalled.emf";
    QTest::newRow("a device that never ends") << "zero.bmp";
    QTest::newRow("a folder") << "folder.jpg";
}

// Refused at once with the reason: none of them is opened or read.
void TestPictureFilesService::onlyRegularFilesAreRead() {
    QFETCH(QString, name);
    const QString path = m_folder->filePath(name);
    // Opening a FIFO for reading waits until something opens it for writing, and nothing here
    // does. Code that opened it before looking at its kind would hang the test rather than fail
    // it. The link to /dev/zero likewise has no end to read to.
    if (name.startsWith(u"stalled"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (name.startsWith(u"zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else
        QVERIFY(QDir(m_folder->path()).mkdir(name));
    PictureFiles files(m_document.get(), m_fileList.get());
    const PictureFiles::Result result = files.open(path, true, false);
    QCOMPARE(result.error, QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(path));
    QCOMPARE(m_fileList->count(), 0);
}

void TestPictureFilesService::readingAndPixelWorkGoThroughTheRunner() {
    const QString path = writeBmp(QStringLiteral("blue.bmp"), solid(10, 10, Qt::blue));
    bool inRunner = false;
    int runs = 0;
    int readsOutsideTheRunner = 0;
    QImage pictureWhileRunning;
    // The third argument is handed the work and decides when it runs; the fourth takes the place
    // of reading the file. Both are wrapped here only to record what happens, and still do the
    // real work.
    PictureFiles files(
        m_document.get(), m_fileList.get(),
        [&](const std::function<void()>& work, bool) {
            ++runs;
            inRunner = true;
            work();
            inRunner = false;
            // Taken after the work has ended but before open() gets control back, so it must still
            // show the old green picture. Blue here would mean that the work itself had written to
            // the document.
            pictureWhileRunning = m_document->picture().bitmap();
            return true;
        },
        [&](const QString& file, PictureFileCodec::Drawing drawing) {
            // Counts a read only while the flag is down, so one direct call from open() would make
            // the total 1.
            readsOutsideTheRunner += inRunner ? 0 : 1;
            return PictureFileCodec::decode(file, drawing);
        });
    m_document->setPicture(solid(400, 220, Qt::green));
    QVERIFY(files.open(path, true, false).ok());
    // Reading and pixel work share a single run.
    QCOMPARE(runs, 1);
    QCOMPARE(readsOutsideTheRunner, 0);
    // The document changes only once the work has ended.
    QCOMPARE(pictureWhileRunning.pixelColor(5, 5), QColor(Qt::green));
    QCOMPARE(m_document->picture().bitmap().pixelColor(5, 5), QColor(Qt::blue));

    // The runner's error is the open's; the document stays as it was.
    PictureFiles failing(
        m_document.get(), m_fileList.get(),
        [](const std::function<void()>&, bool) -> bool { throw std::bad_alloc(); });
    // The exception leaves the runner inside open(), which has to turn it into an error text
    // instead of letting it through to the caller.
    const PictureFiles::Result result = failing.open(path, false, false);
    QCOMPARE(result.error, QStringLiteral("Out of memory"));
    // The first open, at canvas size, left 400×220. This one asks for the file's own size, so had
    // it reached the document the picture would be 10×10.
    QCOMPARE(m_document->picture().size(), QSize(400, 220));
}

// A cancelled open leaves the document and the list as they were, and its work, which may still
// run after the open has returned, uses nothing of the caller's.
void TestPictureFilesService::cancelledOpenChangesNothingWhileItsWorkGoesOn() {
    const QString path = writeBmp(QStringLiteral("blue.bmp"), solid(10, 10, Qt::blue));
    std::function<void()> stillRunning;
    PictureFiles files(m_document.get(), m_fileList.get(),
                       [&](std::function<void()> work, bool cancellable) {
                           // Work that may not be cancelled is run to its end on the spot; only
                           // cancellable work is held back.
                           if (!cancellable) {
                               work();
                               return true;
                           }
                           // Kept beyond the call, so that it can be run once everything local to
                           // open() is gone.
                           stillRunning = std::move(work);
                           // False tells open() that the work was given up, which it reports as
                           // cancelled.
                           return false;
                       });
    m_document->setPicture(solid(400, 220, Qt::green));
    m_document->setFileName(QStringLiteral("before.bmp"));
    const PictureFiles::Result result = files.open(path, false, false);
    // Cancelled is a third outcome: not ok, yet without an error text. A caller that shows an
    // error whenever ok() is false would show an empty one.
    QVERIFY(result.cancelled);
    QVERIFY(result.error.isEmpty());
    QVERIFY(!result.ok());
    QCOMPARE(m_document->fileName(), QStringLiteral("before.bmp"));
    QCOMPARE(m_fileList->count(), 0);

    // The work ends after the open has returned: the document never sees it.
    QVERIFY(stillRunning);
    // Calling an empty std::function throws, hence the check before it.
    stillRunning();
    QCOMPARE(m_document->picture().bitmap().pixelColor(5, 5), QColor(Qt::green));
}

void TestPictureFilesService::saveWritesTheKeptCanvasAndListsIt() {
    PictureFiles files(m_document.get(), m_fileList.get());
    m_document->setPicture(solid(400, 220, Qt::yellow));
    // Yellow is kept here and black shown afterwards, so the colour in the written file tells
    // which of the two was saved.
    m_document->keepCaptureAsRestorePoint(m_document->canvasImage());
    // What the canvas shows later is not what the save writes.
    m_document->setPicture(solid(400, 220, Qt::black));

    const QString bmp = m_folder->filePath(QStringLiteral("kept.bmp"));
    QVERIFY(files.save(bmp, PictureFiles::Format::Bmp).ok());
    const QImage written(bmp);
    QCOMPARE(written.size(), QSize(400, 220));
    QCOMPARE(written.pixelColor(200, 100), QColor(Qt::yellow));
    QCOMPARE(m_document->fileName(), bmp);

    const QString jpg = m_folder->filePath(QStringLiteral("kept.jpg"));
    QVERIFY(files.save(jpg, PictureFiles::Format::Jpeg).ok());
    // JPEG is lossy, so yellow's red of 255 is only checked to be near its full value; the black
    // canvas would give a red close to 0.
    QVERIFY(QImage(jpg).pixelColor(200, 100).red() > 240);
    QCOMPARE(m_fileList->count(), 2);
    // The newest entry comes first: the JPEG was saved last and is row 0.
    QCOMPARE(m_fileList->row(0).kind, FileListModel::SavedAsJpgKind);
    QCOMPARE(m_fileList->row(1).kind, FileListModel::SavedAsBmpKind);
}

void TestPictureFilesService::failedSaveKeepsTheOldFileAndTheName() {
    PictureFiles files(m_document.get(), m_fileList.get());
    const QString blocker = m_folder->filePath(QStringLiteral("old.bmp"));
    {
        // The block closes the file, so its content is on the disk before the save is tried.
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("OLD CONTENT");
    }
    // A folder that is really a file.
    const QString path = blocker + QStringLiteral("/inner.bmp");
    // A path below a regular file cannot be created by any user, whereas a folder without write
    // permission would not stop root.
    const PictureFiles::Result result = files.save(path, PictureFiles::Format::Bmp);
    // Only the beginning is compared, as the reason after it may differ between systems.
    QVERIFY2(result.error.startsWith(
                 QStringLiteral("Cannot create file \"%1\". ").arg(QDir::toNativeSeparators(path))),
             qPrintable(result.error));
    QFile old(blocker);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("OLD CONTENT"));
    QCOMPARE(m_document->fileName(), CanvasDocument::UntitledName);
    QCOMPARE(m_fileList->count(), 0);
}

void TestPictureFilesService::emptyCanvasIsRefusedBeforeAnyFile() {
    PictureFiles files(m_document.get(), m_fileList.get());
    // One side of zero is enough for a refusal, even with the other at 220.
    m_document->setCanvasSize(QSize(0, 220));
    m_document->keepCaptureAsRestorePoint(m_document->canvasImage());
    QCOMPARE(files.checkSavable().error,
             QStringLiteral("Cannot save an empty canvas (0×220): make it at least one pixel wide "
                            "and high"));
    const QString path = m_folder->filePath(QStringLiteral("empty.bmp"));
    // save() gives the same refusal as the check made without a path, and the file must not even
    // be created.
    QCOMPARE(files.save(path, PictureFiles::Format::Bmp).error, files.checkSavable().error);
    QVERIFY(!QFile::exists(path));
}

void TestPictureFilesService::colourTheFileCannotHoldSavesAtFullDepth_data() {
    QTest::addColumn<QImage>("picture");
    // The palette has no entry for the stroke's colour (1, 2, 3); its nearest is black. Five or
    // six bits a channel cannot hold it either: their steps are about 8 and 4, so it would turn
    // black there too.
    const QList<QRgb> greys = {qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(255, 255, 255)};
    QTest::newRow("16 bits 5-6-5") << solid(40, 20, Qt::white, QImage::Format_RGB16);
    QTest::newRow("16 bits 5-5-5") << solid(40, 20, Qt::white, QImage::Format_RGB555);
    QTest::newRow("8 bits")
        << solid(40, 20, Qt::white).convertToFormat(QImage::Format_Indexed8, greys);
}

// A stroke in a colour the file's depth cannot hold: the picture and the save keep that colour
// exactly, at 32 bits per pixel, rather than the file's nearest colour.
void TestPictureFilesService::colourTheFileCannotHoldSavesAtFullDepth() {
    QFETCH(QImage, picture);
    const QString in = writeBmp(QStringLiteral("in.bmp"), picture);
    PictureFiles files(m_document.get(), m_fileList.get());
    // The canvas is made the picture's size, so both points checked at the end lie within the
    // picture.
    m_document->setCanvasSize(QSize(40, 20));
    QVERIFY(files.open(in, false, false).ok());
    const QColor odd(1, 2, 3);
    m_document->beginStroke();
    // A plain fill has no softened edges, so the pixels inside it have exactly this colour.
    m_document->drawOnCanvas([&odd](QPainter& p) { p.fillRect(0, 0, 10, 10, odd); });
    m_document->finishStroke();
    m_document->keepCaptureAsRestorePoint(m_document->canvasImage());

    const QString out = m_folder->filePath(QStringLiteral("out.bmp"));
    QVERIFY(files.save(out, PictureFiles::Format::Bmp).ok());
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A BMP file has a header of 14 bytes, and the bits per pixel stand 14 bytes into the next
    // one, so their low byte is at 28. The cast keeps a signed char from turning large values
    // negative.
    QCOMPARE(int(quint8(bytes[28])), 32);
    // Read back through Qt's own reader rather than the project's code. (5, 5) is inside the 10×10
    // stroke, (20, 15) outside it.
    QCOMPARE(QImage(out).pixelColor(5, 5), odd);
    QCOMPARE(QImage(out).pixelColor(20, 15), QColor(Qt::white));
}

// No GUI application is made, so this runs without a display; painting on a QImage needs none as
// long as no text is drawn.
QTEST_GUILESS_MAIN(TestPictureFilesService)
#include "tst_picturefiles_service.moc"
