// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PictureFileDialog.h"
#include "app/PicturePreview.h"
#include "files/codecs/JpegCodec.h"
#include "metafile/MetafileDocument.h"
#include "tests/support/MetafileBuilders.h"

#include <QFileDialog>
#include <QLabel>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <sys/stat.h>

namespace {

QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString writeJpeg(const QString& path, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return writeFile(path, JpegCodec::encode(image));
}

// The colour in the middle of what the label shows.
QColor shownColour(const QLabel& label) {
    const QImage image = label.pixmap().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 &&
           qAbs(a.blue() - b.blue()) <= 8;
}

// The largest device a metafile was played onto.
std::atomic<qint64> largestPlay = 0;
void watchPlay(QSize device) {
    largestPlay = std::max<qint64>(largestPlay, qint64(device.width()) * device.height());
}

} // namespace

class TestPicturePreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void render_data();
    void render();
    void stalledReadLeavesTheDialogRunning();
    void startingFileGetsAPreview();

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<QFileDialog> dialog;
    PicturePreview* preview = nullptr;
    QLabel* label = nullptr;
};

void TestPicturePreview::init() {
    folder = std::make_unique<QTemporaryDir>();
    dialog.reset(PictureFileDialog::create(nullptr));
    preview = dialog->findChild<PicturePreview*>(QStringLiteral("picturePreview"));
    label = dialog->findChild<QLabel*>(QStringLiteral("previewLabel"));
    QVERIFY(preview && label);
}

void TestPicturePreview::cleanup() {
    dialog.reset();
    // Every worker of these tests ends; none may be left reading into the next test.
    QVERIFY(PicturePreview::waitForWorkers(30000));
    folder.reset();
}

void TestPicturePreview::render_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("expected"); // empty: no preview
    QTest::addColumn<QColor>("colour");
    QTest::newRow("huge JPEG, fitted") << "huge.jpg" << QSize(160, 120) << QColor(Qt::red);
    QTest::newRow("small JPEG, not enlarged") << "small.JPG" << QSize(40, 30) << QColor(Qt::red);
    QTest::newRow("metafile of natural size 14031 x 9921")
        << "sheet.emf" << QSize(160, 113) << QColor(128, 128, 128);
    QTest::newRow("FIFO") << "stalled.jpg" << QSize(0, 0) << QColor();
    QTest::newRow("folder") << "folder.jpg" << QSize(0, 0) << QColor();
    QTest::newRow("not a picture") << "notes.jpg" << QSize(0, 0) << QColor();
    QTest::newRow("missing") << "missing.jpg" << QSize(0, 0) << QColor();
}

// Each kind at preview size, and no preview, at once, for what is not a readable regular file
// (a FIFO opened would wait for a writer for good).
void TestPicturePreview::render() {
    QFETCH(QString, name);
    QFETCH(QSize, expected);
    QFETCH(QColor, colour);
    const QString path = folder->filePath(name);
    if (name == u"huge.jpg") {
        writeJpeg(path, QSize(4000, 3000), Qt::red);
    } else if (name == u"small.JPG") {
        writeJpeg(path, QSize(40, 30), Qt::red);
    } else if (name == u"sheet.emf") {
        EmfBuilder emf;
        emf.record(39, {1, 0, 0x808080, 0}); // grey brush
        emf.record(37, {1});
        emf.record(37, {qint32(0x80000008)}); // no pen
        emf.record(43, {0, 0, 7016, 9922});
        writeFile(path, emf.build(14031, 9921));
    } else if (name == u"stalled.jpg") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (name == u"folder.jpg") {
        QVERIFY(QDir(folder->path()).mkdir(name));
    } else if (name == u"notes.jpg") {
        writeFile(path, "not a picture");
    }
    largestPlay = 0;
    MetafileDocument::setPlayWatcher(&watchPlay);
    const QImage image = PicturePreview::render(path, QSize(160, 160));
    MetafileDocument::setPlayWatcher(nullptr);
    QCOMPARE(image.size(), expected);
    // In the left half: the metafile fills only that.
    if (!image.isNull())
        QVERIFY(near(image.pixelColor(image.width() / 4, image.height() / 2), colour));
    // Drawn at the preview's size, never at the natural size first.
    QVERIFY2(largestPlay <= 160 * 160, qPrintable(QString::number(largestPlay)));
    if (name == u"huge.jpg") { // decoded at 1/8, the smallest scale that covers 160 x 120
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(JpegCodec::decode(file.readAll(), QSize(160, 160)).size(), QSize(500, 375));
    }
}

// A read that never ends holds its worker only: the dialog's event loop goes on, the next
// selection gets its preview meanwhile, and the stalled result, when it comes, is dropped.
void TestPicturePreview::stalledReadLeavesTheDialogRunning() {
    const QString stalled = folder->filePath(QStringLiteral("stalled.jpg"));
    const QString next = folder->filePath(QStringLiteral("next.jpg"));
    auto release = std::make_shared<QSemaphore>();
    auto entered = std::make_shared<std::atomic<bool>>(false);
    preview->setRenderer([release, entered, stalled](const QString& path, QSize bound) {
        QImage image(bound, QImage::Format_RGB32);
        if (path == stalled) {
            *entered = true;
            release->acquire(); // the read that does not end until the test says so
            image.fill(Qt::red);
        } else {
            image.fill(Qt::green);
        }
        return image;
    });
    QSignalSpy shown(preview, &PicturePreview::shown);
    dialog->show();
    Q_EMIT dialog->currentChanged(stalled);
    QTRY_VERIFY2(*entered, "the preview of the stalled file never started");

    bool ticked = false;
    QTimer::singleShot(0, dialog.get(), [&ticked] { ticked = true; });
    QTRY_VERIFY2(ticked, "the dialog's event loop does not run while a preview reads");
    QVERIFY(label->pixmap().isNull());

    Q_EMIT dialog->currentChanged(next);
    QTRY_COMPARE(preview->shownPath(), next);
    QVERIFY(near(shownColour(*label), Qt::green));

    release->release();
    QVERIFY(PicturePreview::waitForWorkers(30000));
    QCoreApplication::processEvents(); // delivers the stalled result, if it were to be shown
    QCOMPARE(preview->shownPath(), next);
    QVERIFY(near(shownColour(*label), Qt::green));
    QCOMPARE(shown.count(), 1);
}

// The file the dialog starts on is previewed when the dialog shows, and not on the GUI thread
// on the way: nothing shows before the event loop runs.
void TestPicturePreview::startingFileGetsAPreview() {
    const QString path =
        writeJpeg(folder->filePath(QStringLiteral("start.jpg")), QSize(320, 200), Qt::blue);
    dialog->setDirectory(folder->path());
    dialog->selectFile(QStringLiteral("start.jpg"));
    dialog->show();
    QVERIFY(label->pixmap().isNull());
    QTRY_COMPARE(preview->shownPath(), path);
    QCOMPARE(label->pixmap().size(), QSize(160, 100));
    QVERIFY(near(shownColour(*label), Qt::blue));
}

QTEST_MAIN(TestPicturePreview)
#include "tst_picturepreview.moc"
