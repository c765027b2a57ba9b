#include "app/MainWindow.h"
#include "base/QuilloError.h"
#include "files/Cp949Text.h"
#include "files/FileListModel.h"
#include "files/codecs/BmpWriter.h"
#include "tests/support/DocumentSetup.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"
#include "widgets/Led.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QLocale>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

QImage solid(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

quint32 le32(const QByteArray& bytes, int offset) {
    return quint32(quint8(bytes[offset])) | quint32(quint8(bytes[offset + 1])) << 8 |
           quint32(quint8(bytes[offset + 2])) << 16 | quint32(quint8(bytes[offset + 3])) << 24;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture file with a green top-left and a blue bottom-right pixel on red.
QString writeMarkedBmp(const QString& dir, int w, int h) {
    QImage image = solid(w, h, Qt::red);
    image.setPixelColor(0, 0, Qt::green);
    image.setPixelColor(w - 1, h - 1, Qt::blue);
    const QString path = dir + QStringLiteral("/marked%1x%2.BMP").arg(w).arg(h);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(BmpWriter::encode(image));
    return path;
}

} // namespace

class TestPictureFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void fieldWidthsCountCodePage949Bytes();
    void entriesStandNewestFirst();
    void dateTextLeavesOutMidnight();
    void saveBmpWritesTheCanvasAsShown();
    void saveBmpKeepsTheScratchDepth_data();
    void saveBmpKeepsTheScratchDepth();
    void saveJpgWritesJfif();
    void cancelLeavesOnlyTheCapture();
    void failedSaveKeepsTheOldFile();
    void emptyCanvasIsNotSaved();
    void openCombinations_data();
    void openCombinations();
    void keepProportionsShapesTheCapture();
    void failedOpenFallsBackSilently_data();
    void failedOpenFallsBackSilently();
    void automaticModesAndLed();
    void pasteTakesACopiedPictureFile();

private:
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<QTemporaryDir> folder; // fresh for every test
    QString chosen;                        // what the next file dialog answers; empty for cancel
    QString lastDialogTitle;
};

void TestPictureFiles::init() {
    folder = std::make_unique<QTemporaryDir>();
    form = std::make_unique<MainWindow>();
    form->showCentered();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->runFileDialog = [this](QFileDialog& dialog) {
        lastDialogTitle = dialog.windowTitle();
        return chosen;
    };
    chosen.clear();
}

void TestPictureFiles::cleanup() {
    form.reset();
}

void TestPictureFiles::fieldWidthsCountCodePage949Bytes() {
    QCOMPARE(Cp949Text::byteLength(QStringLiteral("열기")), 4);
    QCOMPARE(Cp949Text::byteLength(QStringLiteral("비트맵 저장")), 11);
    QCOMPARE(Cp949Text::byteLength(QStringLiteral("JPG 저장")), 8);
    QCOMPARE(Cp949Text::truncated(QStringLiteral("가나다"), 5), QStringLiteral("가나"));
    QCOMPARE(Cp949Text::truncated(QStringLiteral("ab가"), 3), QStringLiteral("ab"));

    // The path is kept whole, however long: a cut path could never be reopened.
    const QString longPath =
        QStringLiteral("/tmp/") + QString(300, QLatin1Char('a')) + QStringLiteral(".bmp");
    form->addFileListEntry(longPath, QStringLiteral("열기"), QDateTime::currentDateTime());
    QCOMPARE(form->m_fileList->row(0).path, longPath);
}

void TestPictureFiles::entriesStandNewestFirst() {
    const QDateTime now = QDateTime::currentDateTime();
    form->addFileListEntry(QStringLiteral("/a.bmp"), QStringLiteral("열기"), now);
    form->m_openAtCanvasSize = false;
    form->addFileListEntry(QStringLiteral("/b.jpg"), QStringLiteral("JPG 저장"), now);
    form->addFileListEntry(QStringLiteral("/a.bmp"), QStringLiteral("열기"), now);
    QCOMPARE(form->m_fileList->count(), 3);
    QCOMPARE(form->m_fileList->currentRow(), 0);
    QCOMPARE(form->m_fileList->row(0).path, QStringLiteral("/a.bmp"));
    QCOMPARE(form->m_fileList->row(1).kind, QStringLiteral("JPG 저장"));
    QCOMPARE(form->m_fileList->row(1).openedAtCanvasSize, false);
    QCOMPARE(form->m_fileList->row(2).openedAtCanvasSize, true);
    QCOMPARE(form->m_fileList->data(form->m_fileList->index(1, 0)).toString(),
             QStringLiteral("/b.jpg"));
}

void TestPictureFiles::dateTextLeavesOutMidnight() {
    const QDate day(2026, 12, 15);
    const QString date = QLocale::system().toString(day, QLocale::ShortFormat);
    QCOMPARE(FileListModel::dateText(QDateTime(day, QTime(0, 0, 0, 500))), date);
    const QString withTime = FileListModel::dateText(QDateTime(day, QTime(13, 5, 9)));
    QVERIFY(withTime.startsWith(date + QLatin1Char(' ')));
    QVERIFY(withTime.contains(QLatin1String("05")));
    QVERIFY(withTime.contains(QLatin1String("09")));
}

void TestPictureFiles::saveBmpWritesTheCanvasAsShown() {
    QImage picture = solid(400, 220, Qt::red);
    picture.setPixelColor(100, 0, Qt::black); // mirrored to column 299

    form->m_document->picture().setBitmap(picture);
    // Shown inverted and mirrored on a smaller canvas.
    form->m_invertBox->setChecked(true);
    form->m_mirrorBox->setChecked(true);
    form->m_document->setCanvasSize(QSize(300, 150));
    chosen = folder->filePath(QStringLiteral("cat.bmp"));

    form->saveBmp();
    QCOMPARE(lastDialogTitle, QStringLiteral("비트맵 저장"));
    QCOMPARE(form->m_saveBmpDialog->defaultSuffix(), QStringLiteral("bmp"));
    const QByteArray file = readAll(chosen);
    QVERIFY(!file.isEmpty());
    QCOMPARE(file.left(2), QByteArray("BM"));
    QCOMPARE(le32(file, 18), 300u); // width
    QCOMPARE(le32(file, 22), 150u); // height
    const QImage saved = QImage::fromData(file);
    QCOMPARE(saved.pixelColor(299, 0), QColor(Qt::white)); // black, inverted, mirrored
    QCOMPARE(saved.pixelColor(0, 0), QColor(Qt::cyan));
    QCOMPARE(form->m_document->fileName(), QFileInfo(chosen).absoluteFilePath());
    QCOMPARE(form->windowTitle(), form->m_document->fileName() + QStringLiteral(" (300×150)"));
    QCOMPARE(form->m_document->defaultJpgName(), folder->filePath(QStringLiteral("cat.jpg")));
    QCOMPARE(form->m_fileList->count(), 1);
    QCOMPARE(form->m_fileList->row(0).kind, QStringLiteral("비트맵 저장"));
}

void TestPictureFiles::saveBmpKeepsTheScratchDepth_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("bits");
    QTest::newRow("display format") << int(QImage::Format_RGB32) << 32;
    QTest::newRow("after an effect rendering") << int(QImage::Format_RGB888) << 24;
    QTest::newRow("indexed") << int(QImage::Format_Indexed8) << 8;
}

void TestPictureFiles::saveBmpKeepsTheScratchDepth() {
    QFETCH(int, format);
    QFETCH(int, bits);
    QImage scratch = solid(10, 10, Qt::white);
    if (format == QImage::Format_Indexed8)
        scratch =
            scratch.convertToFormat(QImage::Format_Indexed8, {qRgb(255, 255, 255), qRgb(0, 0, 0)});
    else
        scratch = scratch.convertToFormat(QImage::Format(format));
    keepAsRestorePoint(*form->m_document, scratch);
    chosen = folder->filePath(QStringLiteral("depth.bmp"));
    form->saveBmp();
    const QByteArray file = readAll(chosen);
    QCOMPARE(quint8(file[28]), quint8(bits));
    QCOMPARE(le32(file, 18), 400u);
}

void TestPictureFiles::saveJpgWritesJfif() {
    form->m_document->picture().setBitmap(solid(400, 220, Qt::blue));
    chosen = folder->filePath(QStringLiteral("cat.jpg"));
    form->saveJpg();
    QCOMPARE(lastDialogTitle, QStringLiteral("JPG 저장"));
    const QByteArray file = readAll(chosen);
    QCOMPARE(file.left(4), QByteArray("\xFF\xD8\xFF\xE0", 4));
    QCOMPARE(file.mid(6, 5), QByteArray("JFIF\0", 5));
    const QImage saved = QImage::fromData(file);
    QCOMPARE(saved.size(), QSize(400, 220));
    QVERIFY(qAbs(saved.pixelColor(200, 100).blue() - 255) < 8);
    QCOMPARE(form->m_fileList->row(0).kind, QStringLiteral("JPG 저장"));
}

void TestPictureFiles::cancelLeavesOnlyTheCapture() {
    form->m_document->picture().setBitmap(solid(400, 220, Qt::green));
    keepAsRestorePoint(*form->m_document, solid(3, 3, Qt::black));
    form->saveBmp();
    form->saveJpg();
    QCOMPARE(form->m_document->restorePoint().size(), QSize(400, 220));
    QCOMPARE(form->m_document->restorePoint().pixelColor(5, 5), QColor(Qt::green));
    QCOMPARE(form->m_document->fileName(), CanvasDocument::UntitledName);
    QCOMPARE(form->m_fileList->count(), 0);
    QVERIFY(QDir(folder->path()).isEmpty());
}

void TestPictureFiles::failedSaveKeepsTheOldFile() {
    chosen = folder->filePath(QStringLiteral("old.bmp"));
    {
        QFile old(chosen);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("OLD CONTENT");
    }
    // A file-size limit makes the write fail for root too, as a full disk would.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    tiny.rlim_cur = 4096;
    std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    QString message;
    try {
        form->saveBmp();
    } catch (const QuilloError& error) {
        message = error.message();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY2(message.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(chosen)),
             qPrintable(message));
    QCOMPARE(readAll(chosen), QByteArray("OLD CONTENT"));
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files), QStringList{QStringLiteral("old.bmp")});
    QCOMPARE(form->m_document->fileName(), CanvasDocument::UntitledName);
    QCOMPARE(form->m_fileList->count(), 0);

    // A folder that is really a file.
    chosen = folder->filePath(QStringLiteral("old.bmp/inner.bmp"));
    QVERIFY_THROWS_EXCEPTION(QuilloError, form->saveBmp());
    QCOMPARE(readAll(folder->filePath(QStringLiteral("old.bmp"))), QByteArray("OLD CONTENT"));
}

void TestPictureFiles::emptyCanvasIsNotSaved() {
    form->m_document->setCanvasSize(QSize(0, 220));
    chosen = folder->filePath(QStringLiteral("empty.bmp"));
    QVERIFY_THROWS_EXCEPTION(QuilloError, form->saveBmp());
    QVERIFY_THROWS_EXCEPTION(QuilloError, form->saveJpg());
    QVERIFY(!QFile::exists(chosen));
    QCOMPARE(form->m_fileList->count(), 0);
}

void TestPictureFiles::openCombinations_data() {
    QTest::addColumn<bool>("canvasSize"); // m_openAtCanvasSizeAction, else m_openAtImageSizeAction
    QTest::addColumn<bool>("led");
    QTest::addColumn<QSize>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QColor>("colour");
    const QSize big(600, 300), small(100, 50);
    QTest::newRow("canvas size, canvas-based, larger: cut")
        << true << true << big << "그림판 크기, 그림판 기준으로 열기" << QSize(400, 220)
        << QPoint(399, 219) << QColor(Qt::red);
    QTest::newRow("canvas size, canvas-based, smaller: white around")
        << true << true << small << "그림판 크기, 그림판 기준으로 열기" << QSize(400, 220)
        << QPoint(100, 50) << QColor(Qt::white);
    QTest::newRow("canvas size, image-based: stretched")
        << true << false << big << "그림판 크기, 이미지 기준으로 열기" << QSize(400, 220)
        << QPoint(399, 219) << QColor(Qt::blue);
    QTest::newRow("canvas size, image-based, smaller: stretched")
        << true << false << small << "그림판 크기, 이미지 기준으로 열기" << QSize(400, 220)
        << QPoint(399, 219) << QColor(Qt::blue);
    QTest::newRow("image size, canvas-based: own size")
        << false << true << big << "이미지 크기, 그림판 기준으로 열기" << QSize(600, 300)
        << QPoint(599, 299) << QColor(Qt::blue);
    QTest::newRow("image size, canvas-based, smaller: own size")
        << false << true << small << "이미지 크기, 그림판 기준으로 열기" << QSize(100, 50)
        << QPoint(99, 49) << QColor(Qt::blue);
    QTest::newRow("image size, image-based: stretched")
        << false << false << big << "이미지 크기, 이미지 기준으로 열기" << QSize(400, 220)
        << QPoint(0, 0) << QColor(Qt::green);
}

void TestPictureFiles::openCombinations() {
    QFETCH(bool, canvasSize);
    QFETCH(bool, led);
    QFETCH(QSize, file);
    QFETCH(QString, title);
    QFETCH(QSize, picture);
    QFETCH(QPoint, probe);
    QFETCH(QColor, colour);
    form->m_invertBox->setChecked(true);
    if (!led)
        form->toggleOpenBasis();
    chosen = writeMarkedBmp(folder->path(), file.width(), file.height());
    (canvasSize ? form->m_openAtCanvasSizeAction : form->m_openAtImageSizeAction)->trigger();

    QCOMPARE(lastDialogTitle, title);
    QCOMPARE(form->m_openAtCanvasSize, canvasSize);
    QVERIFY(!form->m_invertBox->isChecked()); // opening resets the effects
    QCOMPARE(form->m_document->picture().size(), picture);
    QCOMPARE(form->m_document->picture().bitmap().pixelColor(probe), colour);
    QCOMPARE(form->m_document->restorePoint().size(), picture);
    QVERIFY(form->m_overlay->isVisible());
    QCOMPARE(form->m_canvasPanel->size(), QSize(400, 220));
    QCOMPARE(form->m_document->fileName(), chosen);
    QCOMPARE(form->windowTitle(), chosen + QStringLiteral(" (400×220)"));
    QCOMPARE(form->m_fileList->row(0).kind, QStringLiteral("열기"));
    QCOMPARE(form->m_fileList->row(0).path, chosen);
    QCOMPARE(form->m_fileList->row(0).openedAtCanvasSize, canvasSize);
}

void TestPictureFiles::keepProportionsShapesTheCapture() {
    form->toggleOpenBasis(); // image-based: stretched to the canvas
    form->m_keepProportionsAction->trigger();
    QVERIFY(form->m_document->isProportional());
    chosen = writeMarkedBmp(folder->path(), 600, 300);
    form->m_openAtCanvasSizeAction->trigger();
    QCOMPARE(form->m_document->picture().bitmap().pixelColor(399, 199), QColor(Qt::blue));
    QCOMPARE(form->m_document->picture().bitmap().pixelColor(399, 219), QColor(Qt::white));
}

void TestPictureFiles::failedOpenFallsBackSilently_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("unknown extension") << "notes.txt" << QByteArray("hello");
    QTest::newRow("missing file") << "" << QByteArray();
    QTest::newRow("corrupt bitmap") << "broken.bmp" << QByteArray("BM\x10\x00garbage", 11);
    QTest::newRow("corrupt jpeg") << "broken.jpg" << QByteArray("\xFF\xD8\xFF\xE0\x00", 5);
}

void TestPictureFiles::failedOpenFallsBackSilently() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    chosen = folder->filePath(name.isEmpty() ? QStringLiteral("missing.bmp") : name);
    if (!name.isEmpty()) {
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    keepAsRestorePoint(*form->m_document, solid(5, 5, Qt::yellow));
    form->m_openAtCanvasSizeAction->trigger();
    QCOMPARE(form->m_document->fileName(), CanvasDocument::UntitledName);
    QCOMPARE(form->windowTitle(), QStringLiteral("제목 없음.bmp (400×220)"));
    QCOMPARE(form->m_fileList->row(0).path, CanvasDocument::UntitledName);
    QCOMPARE(form->m_fileList->row(0).kind, QStringLiteral("열기"));
    QCOMPARE(form->m_document->restorePoint().size(), QSize(5, 5)); // left as it was
    QVERIFY(form->m_overlay->isVisible());
    QCOMPARE(form->m_overlay->surface().pixelColor(399, 219), QColor(Qt::white));
}

void TestPictureFiles::automaticModesAndLed() {
    form->m_autoOpenAtImageSizeAction->trigger();
    QVERIFY(!form->m_autoOpenAtCanvasSizeAction->isChecked() &&
            form->m_autoOpenAtImageSizeAction->isChecked() &&
            !form->m_chooseOpenSizeAction->isChecked());
    form->m_chooseOpenSizeAction->trigger();
    QVERIFY(!form->m_autoOpenAtImageSizeAction->isChecked() &&
            form->m_chooseOpenSizeAction->isChecked());

    form->toggleOpenBasis();
    QVERIFY(!form->m_openBasisLed->isActive());
    QCOMPARE(form->m_openBasisLed->toolTip(), QStringLiteral("이미지 기준: Ctrl+U"));
    form->onOpenMenuAboutToShow();
    QVERIFY(!form->m_canvasBasisAction->isChecked() && form->m_imageBasisAction->isChecked());
    form->m_canvasBasisAction->trigger();
    QVERIFY(form->m_openBasisLed->isActive());
    QCOMPARE(form->m_openBasisLed->toolTip(), QStringLiteral("그림판 기준: Ctrl+U"));

    // With an automatic mode the open command goes straight to the dialog.
    form->m_autoOpenAtImageSizeAction->trigger();
    form->openPicture();
    QCOMPARE(lastDialogTitle, QStringLiteral("이미지 크기, 그림판 기준으로 열기"));
    QVERIFY(!form->m_openAtCanvasSize); // set although the dialog was cancelled
    QCOMPARE(form->m_fileList->count(), 0);
}

void TestPictureFiles::pasteTakesACopiedPictureFile() {
    const QString path = writeMarkedBmp(folder->path(), 600, 300);
    auto* link = new QMimeData;
    link->setUrls({QUrl::fromLocalFile(path)});
    QGuiApplication::clipboard()->setMimeData(link);
    form->pasteFromClipboard();
    QCOMPARE(form->m_document->picture().size(), QSize(600, 300));
    QCOMPARE(form->m_document->picture().bitmap().pixelColor(599, 299), QColor(Qt::blue));

    // A link to something that is not a picture changes nothing, silently.
    const QString text = folder->filePath(QStringLiteral("notes.txt"));
    QFile(text).open(QIODevice::WriteOnly);
    auto* other = new QMimeData;
    other->setUrls({QUrl::fromLocalFile(text)});
    QGuiApplication::clipboard()->setMimeData(other);
    form->pasteFromClipboard();
    QCOMPARE(form->m_document->picture().size(), QSize(600, 300));
}

QTEST_MAIN(TestPictureFiles)
#include "tst_picturefiles.moc"
