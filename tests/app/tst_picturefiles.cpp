// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"
#include "base/QuilloError.h"
#include "document/BitmapGraphic.h"
#include "document/CanvasDocument.h"
#include "document/RasterGraphic.h"
#include "files/Cp949Text.h"
#include "files/FileListModel.h"
#include "files/codecs/BmpWriter.h"
#include "files/codecs/PictureFileCodec.h"
#include "metafile/MetafileDocument.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/DocumentSetup.h"
#include "tests/support/ErrorBoxReader.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/MetafileBuilders.h"
#include "tests/support/PostedEvents.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestServices.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"
#include "widgets/DataGrid.h"
#include "widgets/Led.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/resource.h>

namespace {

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

// Counts the paints and the mouse presses that reach the object it watches.
class EventCounter : public QObject {
public:
    std::atomic<int> paints = 0;
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        else if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

// A graphic that counts how often the GUI thread draws it into an image: drawing it at its own
// size, capturing the canvas that shows it, rendering effects from it. Painting the screen is not
// counted.
class WatchedGraphic : public Graphic {
public:
    WatchedGraphic(std::unique_ptr<Graphic> graphic, std::shared_ptr<std::atomic<int>> guiDraws)
        : m_graphic(std::move(graphic)), m_guiDraws(std::move(guiDraws)) {}
    Kind kind() const override { return m_graphic->kind(); }
    QSize size() const override { return m_graphic->size(); }
    void draw(QPainter& painter, const QRect& target) const override {
        if (painter.device()->devType() == QInternal::Image &&
            QThread::currentThread() == qApp->thread())
            ++*m_guiDraws;
        m_graphic->draw(painter, target);
    }
    std::unique_ptr<Graphic> clone() const override {
        return std::make_unique<WatchedGraphic>(m_graphic->clone(), m_guiDraws);
    }

private:
    std::unique_ptr<Graphic> m_graphic;
    std::shared_ptr<std::atomic<int>> m_guiDraws;
};

// An image whose drawing runs out of memory.
class UndrawableGraphic : public RasterGraphic {
public:
    UndrawableGraphic() : RasterGraphic(Kind::JpegImage, solid(900, 700, Qt::red)) {}
    void draw(QPainter&, const QRect&) const override { throw std::bad_alloc(); }
    std::unique_ptr<Graphic> clone() const override {
        return std::make_unique<UndrawableGraphic>();
    }
};

// The ways an open places a picture: at canvas size or at its own, canvas- or image-based.
void addOpenModes() {
    QTest::addColumn<bool>("canvasSize");
    QTest::addColumn<bool>("led");
    QTest::newRow("image size, canvas-based: own size") << false << true;
    QTest::newRow("canvas size, canvas-based: captured") << true << true;
    QTest::newRow("canvas size, image-based: stretched") << true << false;
    QTest::newRow("image size, image-based: stretched") << false << false;
}

// A metafile with a grey rectangle and a blue ellipse, asymmetric so that any effect shows.
QByteArray markedMetafile() {
    EmfBuilder emf;
    emf.record(39, {1, 0, 0x808080, 0}); // grey brush
    emf.record(37, {1});
    emf.record(43, {10, 10, 500, 120});
    emf.record(39, {2, 0, 0xFF0000, 0}); // blue brush
    emf.record(37, {2});
    emf.record(42, {300, 150, 580, 290});
    return emf.build(600, 300);
}

// The largest device, in pixels, a metafile was played onto since reset, and how many plays.
struct PlayedDevices {
    static inline std::atomic<qint64> largest = 0;
    static inline std::atomic<int> plays = 0;
    static void watch(QSize device) {
        ++plays;
        const qint64 area = qint64(device.width()) * device.height();
        qint64 seen = largest;
        while (area > seen && !largest.compare_exchange_weak(seen, area)) {
        }
    }
};

} // namespace

class TestPictureFiles : public QObject, MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void entriesStandNewestFirst();
    void saveBmpWritesTheCanvasAsShown();
    void saveBmpKeepsTheRestorePointDepth_data();
    void saveBmpKeepsTheRestorePointDepth();
    void saveKeepsTheShownColours();
    void saveKeepsTheFileDepth_data();
    void saveKeepsTheFileDepth();
    void saveJpgWritesJfif();
    void cancelLeavesOnlyTheCapture();
    void failedSaveKeepsTheOldFile();
    void emptyCanvasIsNotSaved();
    void openCombinations_data();
    void openCombinations();
    void keepProportionsShapesTheCapture();
    void failedOpenKeepsEverything_data();
    void failedOpenKeepsEverything();
    void largeMetafileOpensAtCanvasSize_data();
    void largeMetafileOpensAtCanvasSize();
    void naturalSizeIsNeverDrawn_data();
    void naturalSizeIsNeverDrawn();
    void openDialogStartsAtTheLastChoice();
    void automaticModesAndLed();
    void pasteTakesACopiedPictureFile();
    void slowOpenKeepsTheWindowPainted();
    void escCancelsASlowOpen();
    void inputDuringASlowOpenComesAfterIt();
    void outOfMemoryWhileOpeningKeepsEverything_data();
    void outOfMemoryWhileOpeningKeepsEverything();
    void openDrawsOffTheGuiThread_data();
    void openDrawsOffTheGuiThread();
    void openWithEffectsOnMatchesOpenWithEffectsOff_data();
    void openWithEffectsOnMatchesOpenWithEffectsOff();
    // Last: the program's end stops the application's event loop, which the test starts again.
    void closeDuringAStalledReadEndsTheProgram_data();
    void closeDuringAStalledReadEndsTheProgram();

private:
    // A stroke with the pen, as the mouse draws it on the canvas.
    void drawLine(QPoint from, QPoint to) {
        QWidget* overlay = ui().overlay();
        const auto send = [overlay](QEvent::Type type, QPoint p, Qt::MouseButton button,
                                    Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(p), QPointF(overlay->mapToGlobal(p)), button, held,
                              Qt::NoModifier);
            QApplication::sendEvent(overlay, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // Sets the open command to a mode of addOpenModes() and runs it.
    void openIn(bool canvasSize, bool led) {
        if (ui().openBasisLed()->isActive() != led)
            ui().trigger("openBasisAction");
        (canvasSize ? ui().openAtCanvasSizeAction() : ui().openAtImageSizeAction())->trigger();
    }
    // Switches every effect on, away from its default.
    void switchEffectsOn() {
        ui().invertBox()->setChecked(true);
        ui().mirrorBox()->setChecked(true);
        ui().flipBox()->setChecked(true);
        ui().brightnessSlider()->setValue(60);
    }
    // Runs a command and returns the text of the error box it shows, or an empty string.
    QString errorShownBy(const char* action) {
        ErrorBoxReader reader;
        reader.arm();
        ui().trigger(action);
        return reader.text;
    }
    std::unique_ptr<QTemporaryDir> folder; // fresh for every test
    QString chosen;                        // what the next file dialog answers; empty for cancel
    QString lastDialogTitle;
};

void TestPictureFiles::init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(openWindow());
    services->fileDialog = [this](QFileDialog& dialog) {
        lastDialogTitle = dialog.windowTitle();
        return chosen;
    };
    chosen.clear();
}

void TestPictureFiles::cleanup() {
    closeWindow();
}

void TestPictureFiles::entriesStandNewestFirst() {
    const QDateTime now = QDateTime::currentDateTime();
    ui().fileList()->prepend(QStringLiteral("/a.bmp"), QStringLiteral("열기"), now,
                             ui().document()->openedAtCanvasSize());
    ui().document()->setOpenedAtCanvasSize(false);
    ui().fileList()->prepend(QStringLiteral("/b.jpg"), QStringLiteral("JPG 저장"), now,
                             ui().document()->openedAtCanvasSize());
    ui().fileList()->prepend(QStringLiteral("/a.bmp"), QStringLiteral("열기"), now,
                             ui().document()->openedAtCanvasSize());
    QCOMPARE(ui().fileList()->count(), 3);
    QCOMPARE(ui().fileListView()->currentIndex().row(), 0);
    QCOMPARE(ui().fileList()->row(0).path, QStringLiteral("/a.bmp"));
    QCOMPARE(ui().fileList()->row(1).kind, QStringLiteral("JPG 저장"));
    QCOMPARE(ui().fileList()->row(1).openedAtCanvasSize, false);
    QCOMPARE(ui().fileList()->row(2).openedAtCanvasSize, true);
    QCOMPARE(ui().fileList()->data(ui().fileList()->index(1, 0)).toString(),
             QStringLiteral("/b.jpg"));
}

void TestPictureFiles::saveBmpWritesTheCanvasAsShown() {
    QImage picture = solid(400, 220, Qt::red);
    picture.setPixelColor(100, 0, Qt::black); // mirrored to column 299

    ui().document()->setPicture(picture);
    // Shown inverted and mirrored on a smaller canvas.
    ui().invertBox()->setChecked(true);
    ui().mirrorBox()->setChecked(true);
    ui().document()->setCanvasSize(QSize(300, 150));
    chosen = folder->filePath(QStringLiteral("cat.bmp"));

    ui().trigger("saveBmpAction");
    QCOMPARE(lastDialogTitle, QStringLiteral("비트맵 저장"));
    QCOMPARE(ui().fileDialog("saveBmpDialog")->defaultSuffix(), QStringLiteral("bmp"));
    const QByteArray file = readAll(chosen);
    QVERIFY(!file.isEmpty());
    QCOMPARE(file.left(2), QByteArray("BM"));
    QCOMPARE(le32(file, 18), 300u); // width
    QCOMPARE(le32(file, 22), 150u); // height
    const QImage saved = QImage::fromData(file);
    QCOMPARE(saved.pixelColor(299, 0), QColor(Qt::white)); // black, inverted, mirrored
    QCOMPARE(saved.pixelColor(0, 0), QColor(Qt::cyan));
    QCOMPARE(ui().document()->fileName(), QFileInfo(chosen).absoluteFilePath());
    QCOMPARE(window->windowTitle(), ui().document()->fileName() + QStringLiteral(" (300×150)"));
    QCOMPARE(ui().document()->defaultJpgName(), folder->filePath(QStringLiteral("cat.jpg")));
    QCOMPARE(ui().fileList()->count(), 1);
    QCOMPARE(ui().fileList()->row(0).kind, QStringLiteral("비트맵 저장"));
}

void TestPictureFiles::saveBmpKeepsTheRestorePointDepth_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("bits");
    QTest::newRow("display format") << int(QImage::Format_RGB32) << 32;
    QTest::newRow("after an effect rendering") << int(QImage::Format_RGB888) << 24;
    QTest::newRow("indexed") << int(QImage::Format_Indexed8) << 8;
}

void TestPictureFiles::saveBmpKeepsTheRestorePointDepth() {
    QFETCH(int, format);
    QFETCH(int, bits);
    QImage depth = solid(10, 10, Qt::white);
    if (format == QImage::Format_Indexed8)
        depth =
            depth.convertToFormat(QImage::Format_Indexed8, {qRgb(255, 255, 255), qRgb(0, 0, 0)});
    else
        depth = depth.convertToFormat(QImage::Format(format));
    keepAsRestorePoint(*ui().document(), depth);
    chosen = folder->filePath(QStringLiteral("depth.bmp"));
    ui().trigger("saveBmpAction");
    const QByteArray file = readAll(chosen);
    QCOMPARE(quint8(file[28]), quint8(bits));
    QCOMPARE(le32(file, 18), 400u);
}

// A palette picture without white, opened at image size and drawn on in black: the canvas shows
// white around it and a black line, and the saved files show the same, not palette colours.
void TestPictureFiles::saveKeepsTheShownColours() {
    QImage fourColours(30, 20, QImage::Format_Indexed8);
    fourColours.setColorTable(
        {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            fourColours.setPixel(x, y, uint((x / 8 + y) % 4));
    chosen = folder->filePath(QStringLiteral("four.bmp"));
    {
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(BmpWriter::encode(fourColours));
    }
    ui().openAtImageSizeAction()->trigger();
    drawLine({5, 5}, {60, 15});
    const QImage shown = ui().document()->canvasSurface().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.pixelColor(5, 5), QColor(Qt::black));
    QCOMPARE(shown.pixelColor(100, 100), QColor(Qt::white));

    for (const char* action : {"saveBmpAction", "saveJpgAction"}) {
        const bool bmp = QByteArray(action) == "saveBmpAction";
        chosen = folder->filePath(bmp ? QStringLiteral("saved.bmp") : QStringLiteral("saved.jpg"));
        ui().trigger(action);
        const QImage saved = QImage(chosen).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved.size(), QSize(400, 220));
        if (bmp) {
            QCOMPARE(saved, shown);
        } else {
            // JPEG blurs edges; white stays white far from them.
            const QColor white = saved.pixelColor(300, 150);
            QVERIFY2(white.red() > 250 && white.green() > 250 && white.blue() > 250,
                     qPrintable(white.name()));
        }
    }
}

void TestPictureFiles::saveKeepsTheFileDepth_data() {
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("compression");
    QTest::addColumn<int>("colours");
    const QList<QRgb> blackWhite = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    QList<QRgb> sixteen = blackWhite;
    for (int i = 2; i < 16; ++i)
        sixteen.append(qRgb(i * 15, 0, 255 - i * 15));
    const QImage indexed =
        solid(400, 220, Qt::white).convertToFormat(QImage::Format_Indexed8, sixteen);
    const auto file = [](const QImage& image) { return BmpWriter::encode(image); };
    QTest::newRow("1 bit")
        << file(solid(400, 220, Qt::white).convertToFormat(QImage::Format_Mono, blackWhite)) << 1
        << 0 << 2;
    QTest::newRow("4 bits") << BmpWriter::encode(BitmapGraphic(indexed, 4)) << 4 << 0 << 16;
    QTest::newRow("8 bits, short palette") << file(indexed) << 8 << 0 << 16;
    QTest::newRow("16 bits 5-5-5")
        << file(solid(400, 220, Qt::white).convertToFormat(QImage::Format_RGB555)) << 16 << 0 << 0;
    QTest::newRow("16 bits 5-6-5")
        << file(solid(400, 220, Qt::white).convertToFormat(QImage::Format_RGB16)) << 16 << 3 << 0;
    // 5-5-5 given by its bit fields is plain 16 bits again.
    BmpBuilder fields555;
    fields555.width = 400;
    fields555.height = 220;
    fields555.bitCount = 16;
    fields555.compression = 3;
    fields555.masks = {0x7C00, 0x03E0, 0x001F};
    fields555.pixels = QByteArray(400 * 220 * 2, '\xff');
    for (qsizetype i = 1; i < fields555.pixels.size(); i += 2)
        fields555.pixels[i] = '\x7f'; // white, without the unused top bit
    QTest::newRow("16 bits 5-5-5 as bit fields") << fields555.file() << 16 << 0 << 0;
    QTest::newRow("24 bits")
        << file(solid(400, 220, Qt::white).convertToFormat(QImage::Format_RGB888)) << 24 << 0 << 0;
}

// A bitmap file opened at image size, drawn on in a colour it holds, is saved at its own depth.
void TestPictureFiles::saveKeepsTheFileDepth() {
    QFETCH(QByteArray, picture);
    QFETCH(int, bits);
    QFETCH(int, compression);
    QFETCH(int, colours);
    chosen = folder->filePath(QStringLiteral("in.bmp"));
    {
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(picture);
    }
    ui().openAtImageSizeAction()->trigger();
    drawLine({5, 5}, {60, 15});
    const QImage shown = ui().document()->canvasSurface().convertToFormat(QImage::Format_RGB32);
    chosen = folder->filePath(QStringLiteral("out.bmp"));
    ui().trigger("saveBmpAction");
    const QByteArray file = readAll(chosen);
    QCOMPARE(int(quint8(file[28])), bits);
    QCOMPARE(le32(file, 30), quint32(compression));
    QCOMPARE(le32(file, 46), quint32(colours));
    const quint32 masks = compression == 3 ? 12 : 0;
    QCOMPARE(le32(file, 10), quint32(14 + 40 + colours * 4 + masks));
    if (compression == 3) {
        QCOMPARE(le32(file, 54), 0xF800u);
        QCOMPARE(le32(file, 58), 0x07E0u);
        QCOMPARE(le32(file, 62), 0x001Fu);
    }
    const std::unique_ptr<Graphic> saved = PictureFileCodec::decode(chosen);
    QCOMPARE(BitmapGraphic::fromGraphic(*saved).convertToFormat(QImage::Format_RGB32), shown);
    QCOMPARE(shown.pixelColor(5, 5), QColor(Qt::black));
}

void TestPictureFiles::saveJpgWritesJfif() {
    ui().document()->setPicture(solid(400, 220, Qt::blue));
    chosen = folder->filePath(QStringLiteral("cat.jpg"));
    ui().trigger("saveJpgAction");
    QCOMPARE(lastDialogTitle, QStringLiteral("JPG 저장"));
    const QByteArray file = readAll(chosen);
    QCOMPARE(file.left(4), QByteArray("\xFF\xD8\xFF\xE0", 4));
    QCOMPARE(file.mid(6, 5), QByteArray("JFIF\0", 5));
    const QImage saved = QImage::fromData(file);
    QCOMPARE(saved.size(), QSize(400, 220));
    QVERIFY(qAbs(saved.pixelColor(200, 100).blue() - 255) < 8);
    QCOMPARE(ui().fileList()->row(0).kind, QStringLiteral("JPG 저장"));
}

void TestPictureFiles::cancelLeavesOnlyTheCapture() {
    ui().document()->setPicture(solid(400, 220, Qt::green));
    keepAsRestorePoint(*ui().document(), solid(3, 3, Qt::black));
    ui().trigger("saveBmpAction");
    ui().trigger("saveJpgAction");
    QCOMPARE(ui().document()->restorePoint().size(), QSize(400, 220));
    QCOMPARE(ui().document()->restorePoint().pixelColor(5, 5), QColor(Qt::green));
    QCOMPARE(ui().document()->fileName(), CanvasDocument::UntitledName);
    QCOMPARE(ui().fileList()->count(), 0);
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
    const QString message = errorShownBy("saveBmpAction");
    setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY2(message.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(chosen)),
             qPrintable(message));
    QCOMPARE(readAll(chosen), QByteArray("OLD CONTENT"));
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files), QStringList{QStringLiteral("old.bmp")});
    QCOMPARE(ui().document()->fileName(), CanvasDocument::UntitledName);
    QCOMPARE(ui().fileList()->count(), 0);

    // A folder that is really a file.
    chosen = folder->filePath(QStringLiteral("old.bmp/inner.bmp"));
    QVERIFY(!errorShownBy("saveBmpAction").isEmpty());
    QCOMPARE(readAll(folder->filePath(QStringLiteral("old.bmp"))), QByteArray("OLD CONTENT"));
}

void TestPictureFiles::emptyCanvasIsNotSaved() {
    ui().document()->setCanvasSize(QSize(0, 220));
    chosen = folder->filePath(QStringLiteral("empty.bmp"));
    QVERIFY(!errorShownBy("saveBmpAction").isEmpty());
    QVERIFY(!errorShownBy("saveJpgAction").isEmpty());
    QVERIFY(!QFile::exists(chosen));
    QCOMPARE(ui().fileList()->count(), 0);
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
    ui().invertBox()->setChecked(true);
    if (!led)
        ui().trigger("openBasisAction");
    chosen = writeMarkedBmp(folder->path(), file.width(), file.height());
    (canvasSize ? ui().openAtCanvasSizeAction() : ui().openAtImageSizeAction())->trigger();

    QCOMPARE(lastDialogTitle, title);
    QCOMPARE(ui().document()->openedAtCanvasSize(), canvasSize);
    QVERIFY(!ui().invertBox()->isChecked()); // opening resets the effects
    QCOMPARE(ui().document()->picture().size(), picture);
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(probe), colour);
    QCOMPARE(ui().document()->restorePoint().size(), picture);
    QVERIFY(ui().overlay()->isVisible());
    QCOMPARE(ui().canvasPanel()->size(), QSize(400, 220));
    QCOMPARE(ui().document()->fileName(), chosen);
    QCOMPARE(window->windowTitle(), chosen + QStringLiteral(" (400×220)"));
    QCOMPARE(ui().fileList()->row(0).kind, QStringLiteral("열기"));
    QCOMPARE(ui().fileList()->row(0).path, chosen);
    QCOMPARE(ui().fileList()->row(0).openedAtCanvasSize, canvasSize);
}

void TestPictureFiles::keepProportionsShapesTheCapture() {
    ui().trigger("openBasisAction"); // image-based: stretched to the canvas
    ui().keepProportionsAction()->trigger();
    QVERIFY(ui().document()->isProportional());
    chosen = writeMarkedBmp(folder->path(), 600, 300);
    ui().openAtCanvasSizeAction()->trigger();
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(399, 199), QColor(Qt::blue));
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(399, 219), QColor(Qt::white));
}

void TestPictureFiles::failedOpenKeepsEverything_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // A header claiming 100000 x 100000 pixels at 24 bits.
    QByteArray huge = BmpWriter::encode(solid(2, 2, Qt::red));
    qToLittleEndian<qint32>(100000, huge.data() + 18);
    qToLittleEndian<qint32>(100000, huge.data() + 22);
    QTest::newRow("garbage bitmap") << "garbage.bmp" << QByteArray("BM\x10\x00garbage", 11);
    QTest::newRow("empty file") << "empty.bmp" << QByteArray();
    QTest::newRow("huge header") << "huge.bmp" << huge;
    QTest::newRow("corrupt jpeg") << "broken.jpg" << QByteArray("\xFF\xD8\xFF\xE0\x00", 5);
    QTest::newRow("unknown extension") << "picture.png" << QByteArray("\x89PNG");
    QTest::newRow("no extension") << "picture" << QByteArray("BM");
    QTest::newRow("missing file") << "missing.bmp" << QByteArray("-");
    QTest::newRow("unreadable (a folder)") << "folder.bmp" << QByteArray("/");
    QTest::newRow("metafile too large for its own size")
        << "wide.emf" << EmfBuilder().build(42000, 21000);
}

// A failed open shows an error naming the file and changes nothing: not the picture, its name,
// the caption, the restore point nor the file list.
void TestPictureFiles::failedOpenKeepsEverything() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    chosen = writeMarkedBmp(folder->path(), 30, 20);
    ui().openAtImageSizeAction()->trigger();
    const QString opened = chosen;
    keepAsRestorePoint(*ui().document(), solid(5, 5, Qt::yellow));
    const QImage shown = ui().document()->canvasSurface().copy();
    const QString title = window->windowTitle();

    chosen = folder->filePath(name);
    if (content == "/") {
        QVERIFY(QDir().mkpath(chosen));
    } else if (content != "-") {
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QString message = errorShownBy("openAtImageSizeAction");
    QVERIFY2(message.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(chosen)),
             qPrintable(message));
    QVERIFY2(message.size() > chosen.size() + 20, qPrintable(message)); // and a reason
    QCOMPARE(ui().document()->fileName(), opened);
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(ui().fileList()->count(), 1);
    QCOMPARE(ui().fileList()->row(0).path, opened);
    QCOMPARE(ui().document()->restorePoint(), solid(5, 5, Qt::yellow));
    QVERIFY(ui().overlay()->isVisible());
    QCOMPARE(ui().document()->canvasSurface(), shown);
}

void TestPictureFiles::largeMetafileOpensAtCanvasSize_data() {
    QTest::addColumn<bool>("canvasSize");
    QTest::addColumn<bool>("led");
    QTest::addColumn<QPoint>("greyAt");
    QTest::addColumn<QPoint>("whiteAt");
    // Its left half grey: cut at the canvas from the top-left, or stretched over the canvas.
    QTest::newRow("canvas size, canvas-based: cut") << true << true << QPoint(399, 219) << QPoint();
    QTest::newRow("canvas size, image-based: stretched")
        << true << false << QPoint(199, 219) << QPoint(200, 0);
    QTest::newRow("image size, image-based: stretched")
        << false << false << QPoint(199, 219) << QPoint(200, 0);
}

// A metafile beyond the picture limits at its own size opens wherever it is drawn into the canvas.
void TestPictureFiles::largeMetafileOpensAtCanvasSize() {
    QFETCH(bool, canvasSize);
    QFETCH(bool, led);
    QFETCH(QPoint, greyAt);
    QFETCH(QPoint, whiteAt);
    if (!led)
        ui().trigger("openBasisAction");
    EmfBuilder emf;
    emf.record(39, {1, 0, 0x808080, 0}); // grey brush
    emf.record(37, {1});
    emf.record(37, {qint32(0x80000008)}); // no pen
    emf.record(43, {0, 0, 21100, 21100}); // without a pen it ends a pixel before 201 x 221
    chosen = folder->filePath(QStringLiteral("wide.emf"));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(emf.build(42000, 21000));
    file.close();

    ErrorBoxReader reader;
    reader.arm();
    (canvasSize ? ui().openAtCanvasSizeAction() : ui().openAtImageSizeAction())->trigger();
    QVERIFY2(reader.text.isEmpty(), qPrintable(reader.text));
    QCOMPARE(ui().document()->fileName(), chosen);
    QCOMPARE(ui().document()->picture().size(), QSize(400, 220));
    const QImage picture = ui().document()->picture().bitmap();
    QCOMPARE(picture.pixelColor(0, 0), QColor(128, 128, 128));
    QCOMPARE(picture.pixelColor(greyAt), QColor(128, 128, 128));
    if (!whiteAt.isNull())
        QCOMPARE(picture.pixelColor(whiteAt), QColor(Qt::white));
}

void TestPictureFiles::naturalSizeIsNeverDrawn_data() {
    QTest::addColumn<bool>("canvasSize");
    QTest::addColumn<bool>("led");
    QTest::addColumn<bool>("fromFileList");
    QTest::newRow("canvas size, canvas-based") << true << true << false;
    QTest::newRow("canvas size, image-based") << true << false << false;
    QTest::newRow("image size, image-based") << false << false << false;
    QTest::newRow("file list, canvas size") << true << true << true;
    QTest::newRow("file list, image size, image-based") << false << false << true;
}

// A metafile of 14031 x 9921 pixels (within the picture limits) opened into a 400 x 283 canvas
// is only ever played onto devices of about the canvas's size, never first onto an image of its
// natural size and then scaled.
void TestPictureFiles::naturalSizeIsNeverDrawn() {
    QFETCH(bool, canvasSize);
    QFETCH(bool, led);
    QFETCH(bool, fromFileList);
    if (!led)
        ui().trigger("openBasisAction");
    ui().document()->setCanvasSize(QSize(400, 283));
    EmfBuilder emf;
    emf.record(39, {1, 0, 0x808080, 0}); // grey brush
    emf.record(37, {1});
    emf.record(37, {qint32(0x80000008)}); // no pen
    emf.record(43, {0, 0, 7016, 9922});
    chosen = folder->filePath(QStringLiteral("sheet.emf"));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(emf.build(14031, 9921));
    file.close();
    QAction* open = canvasSize ? ui().openAtCanvasSizeAction() : ui().openAtImageSizeAction();
    if (fromFileList) {
        open->trigger();
        ui().document()->clearPicture();
    }

    PlayedDevices::largest = 0;
    PlayedDevices::plays = 0;
    MetafileDocument::setPlayWatcher(&PlayedDevices::watch);
    if (fromFileList) {
        ui().trigger("fileListAction");
        QTest::mouseClick(ui().fileListView()->viewport(), Qt::LeftButton, {}, QPoint(50, 8));
    } else {
        open->trigger();
    }
    QCoreApplication::processEvents();
    MetafileDocument::setPlayWatcher(nullptr);

    QCOMPARE(ui().document()->fileName(), chosen);
    QCOMPARE(ui().document()->picture().size(), QSize(400, 283));
    QVERIFY(PlayedDevices::plays > 0);
    // The window is the largest device it may be drawn onto; the natural size is 139 million
    // pixels.
    QVERIFY2(PlayedDevices::largest <= qint64(2000) * 2000,
             qPrintable(QString::number(PlayedDevices::largest)));
    const QImage picture = ui().document()->picture().bitmap();
    QCOMPARE(picture.pixelColor(0, 0), QColor(128, 128, 128));
    QCOMPARE(picture.pixelColor(399, 282), led ? QColor(128, 128, 128) : QColor(Qt::white));
}

void TestPictureFiles::openDialogStartsAtTheLastChoice() {
    QString shownFolder, shownName;
    services->fileDialog = [&](QFileDialog& dialog) {
        shownFolder = dialog.directory().absolutePath();
        shownName = dialog.selectedFiles().value(0);
        return chosen;
    };
    chosen = writeMarkedBmp(folder->path(), 30, 20);
    ui().openAtImageSizeAction()->trigger();
    chosen.clear(); // the user cancels the second time
    ui().openAtImageSizeAction()->trigger();
    QCOMPARE(shownFolder, QDir(folder->path()).absolutePath());
    QCOMPARE(shownName, QFileInfo(writeMarkedBmp(folder->path(), 30, 20)).absoluteFilePath());
}

void TestPictureFiles::automaticModesAndLed() {
    ui().autoOpenAtImageSizeAction()->trigger();
    QVERIFY(!ui().autoOpenAtCanvasSizeAction()->isChecked() &&
            ui().autoOpenAtImageSizeAction()->isChecked() &&
            !ui().chooseOpenSizeAction()->isChecked());
    ui().chooseOpenSizeAction()->trigger();
    QVERIFY(!ui().autoOpenAtImageSizeAction()->isChecked() &&
            ui().chooseOpenSizeAction()->isChecked());

    ui().trigger("openBasisAction");
    QVERIFY(!ui().openBasisLed()->isActive());
    QCOMPARE(ui().openBasisLed()->toolTip(), QStringLiteral("이미지 기준: Ctrl+U"));
    Q_EMIT ui().openMenu()->aboutToShow();
    QVERIFY(!ui().canvasBasisAction()->isChecked() && ui().imageBasisAction()->isChecked());
    ui().canvasBasisAction()->trigger();
    QVERIFY(ui().openBasisLed()->isActive());
    QCOMPARE(ui().openBasisLed()->toolTip(), QStringLiteral("그림판 기준: Ctrl+U"));

    // With an automatic mode the open command goes straight to the dialog.
    ui().autoOpenAtImageSizeAction()->trigger();
    ui().trigger("openAction");
    QCOMPARE(lastDialogTitle, QStringLiteral("이미지 크기, 그림판 기준으로 열기"));
    QVERIFY(!ui().document()->openedAtCanvasSize()); // set although the dialog was cancelled
    QCOMPARE(ui().fileList()->count(), 0);
}

void TestPictureFiles::pasteTakesACopiedPictureFile() {
    const QString path = writeMarkedBmp(folder->path(), 600, 300);
    auto* link = new QMimeData;
    link->setUrls({QUrl::fromLocalFile(path)});
    QGuiApplication::clipboard()->setMimeData(link);
    ui().trigger("pasteAction");
    QCOMPARE(ui().document()->picture().size(), QSize(600, 300));
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(599, 299), QColor(Qt::blue));

    // A link to something that is not a picture changes nothing, silently.
    const QString text = folder->filePath(QStringLiteral("notes.txt"));
    QFile(text).open(QIODevice::WriteOnly);
    auto* other = new QMimeData;
    other->setUrls({QUrl::fromLocalFile(text)});
    QGuiApplication::clipboard()->setMimeData(other);
    ui().trigger("pasteAction");
    QCOMPARE(ui().document()->picture().size(), QSize(600, 300));
}

// While a slow file is read, the window paints and input to it waits; the picture then opens as
// from a quick read, its metafile drawn at its own size exactly as an effect rendering draws it,
// and the input arrives after it.
void TestPictureFiles::slowOpenKeepsTheWindowPainted() {
    EmfBuilder emf;
    emf.record(39, {1, 0, 0x808080, 0}); // grey brush
    emf.record(37, {1});
    emf.record(43, {10, 10, 50, 30});
    const QByteArray bytes = emf.build(3000, 2000);
    EventCounter counter;
    QWidget* overlay = ui().overlay();
    overlay->installEventFilter(&counter);

    bool paintedMeanwhile = false;
    const auto guiDraws = std::make_shared<std::atomic<int>>(0);
    services->pictureReader = [&](const QString&) {
        // A click on the canvas, then a paint request and the wait for it.
        QCoreApplication::postEvent(
            overlay, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        const int before = counter.paints;
        QMetaObject::invokeMethod(overlay, [overlay] { overlay->update(); });
        QDeadlineTimer deadline(10000);
        while (counter.paints == before && !deadline.hasExpired())
            QThread::msleep(5);
        paintedMeanwhile = counter.paints > before;
        return std::make_unique<WatchedGraphic>(
            PictureFileCodec::decodeBytes(bytes, QStringLiteral("emf")), guiDraws);
    };
    chosen = folder->filePath(QStringLiteral("slow.emf"));
    ui().openAtImageSizeAction()->trigger();
    overlay->removeEventFilter(&counter);

    QVERIFY(paintedMeanwhile);
    QCOMPARE(counter.presses, 0);
    QVERIFY(window->isVisible());
    QCOMPARE(ui().document()->fileName(), chosen);
    QCOMPARE(ui().fileList()->row(0).path, chosen);
    const QImage opened = ui().document()->picture().bitmap();
    QCOMPARE(opened.size(), QSize(3000, 2000));
    QCOMPARE(opened.pixelColor(5, 5), QColor(Qt::white));
    QCOMPARE(opened.pixelColor(30, 20), QColor(128, 128, 128));
    QCOMPARE(guiDraws->load(), 0);       // drawn and rendered beside the window
    ui().document()->setBrightness(100); // draws the metafile again
    QCOMPARE(ui().document()->picture().bitmap(), opened);
    overlay->installEventFilter(&counter);
    QTRY_COMPARE(counter.presses, 1);
    overlay->removeEventFilter(&counter);
}

namespace {

// A read that stalls until the test lets it go, as one from a network share that stopped
// answering. It owns what it shares with the test: the open may give up on it.
struct StalledRead {
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);

    // Posts the events to their receivers, then stalls.
    std::function<std::unique_ptr<Graphic>(const QString&)>
    reader(QList<std::pair<QPointer<QObject>, QEvent*>> events) const {
        return [gate = gate, ended = ended, events](const QString&) -> std::unique_ptr<Graphic> {
            for (const auto& [receiver, event] : events)
                QCoreApplication::postEvent(receiver, event);
            gate->acquire();
            *ended = true;
            return std::make_unique<BitmapGraphic>(solid(10, 10, Qt::blue));
        };
    }
    void release() const {
        gate->release();
        QTRY_VERIFY(ended->load());
    }
};

QKeyEvent* keyEvent(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return new QKeyEvent(type, key, modifiers);
}

} // namespace

// Esc cancels an open whose read never ends, at its release as every key command: the picture,
// its name, the list and the last stroke stay as they were, no error is shown, and the Esc takes
// nothing back.
void TestPictureFiles::escCancelsASlowOpen() {
    chosen = writeMarkedBmp(folder->path(), 30, 20);
    ui().openAtImageSizeAction()->trigger();
    drawLine({2, 2}, {20, 2});
    const QImage drawn = ui().document()->picture().bitmap();
    const QString opened = chosen;

    const StalledRead read;
    QWidget* canvas = ui().canvasPanel();
    // The release comes two turns of the window's event loop after the press, and notes whether
    // the open still waited then.
    const auto returned = std::make_shared<bool>(false);
    const auto waitingAtRelease = std::make_shared<std::optional<bool>>();
    const auto release = [canvas, returned, waitingAtRelease] {
        *waitingAtRelease = !*returned;
        QCoreApplication::postEvent(canvas, keyEvent(QEvent::KeyRelease, Qt::Key_Escape));
    };
    // Made here: the first key event makes Qt's keyboard device, which belongs to this thread.
    QKeyEvent* press = keyEvent(QEvent::KeyPress, Qt::Key_Escape);
    services->pictureReader = [stalled = read.reader({}), canvas, press,
                               release](const QString& path) {
        QCoreApplication::postEvent(canvas, press);
        QMetaObject::invokeMethod(canvas, [canvas, release] {
            QMetaObject::invokeMethod(canvas, release, Qt::QueuedConnection);
        });
        return stalled(path);
    };
    chosen = folder->filePath(QStringLiteral("stalled.bmp"));
    QFile(opened).copy(chosen);
    ui().openAtCanvasSizeAction()->trigger(); // returns once cancelled
    *returned = true;
    QTRY_VERIFY(waitingAtRelease->has_value());
    QVERIFY2(**waitingAtRelease, "the open ended at the press of Esc");
    QVERIFY(!read.ended->load());
    QCOMPARE(ui().document()->fileName(), opened);
    QCOMPARE(ui().fileList()->count(), 1);
    QCOMPARE(ui().document()->picture().bitmap(), drawn);
    QVERIFY(processPostedEvents()); // anything the Esc left behind has run now
    QCOMPARE(ui().document()->picture().bitmap(), drawn);
    read.release();
    QCOMPARE(ui().document()->fileName(), opened);
}

// Keys and clicks during a slow open are carried out after it, in their order: a file-list key
// pressed meanwhile reloads the row it reaches, so the latest choice is what shows.
void TestPictureFiles::inputDuringASlowOpenComesAfterIt() {
    const QString first = writeMarkedBmp(folder->path(), 30, 20);
    chosen = first;
    ui().openAtImageSizeAction()->trigger();
    ui().trigger("fileListAction");
    DataGrid* grid = ui().fileListView();
    QTRY_VERIFY(grid->hasFocus());

    const StalledRead read;
    services->pictureReader = read.reader({{grid, keyEvent(QEvent::KeyPress, Qt::Key_Down)},
                                           {grid, keyEvent(QEvent::KeyRelease, Qt::Key_Down)}});
    // Let go once the key is held: the read ends as a slow one does.
    QTimer::singleShot(200, [gate = read.gate] { gate->release(); });
    chosen = folder->filePath(QStringLiteral("slow.bmp"));
    QFile(first).copy(chosen);
    ui().openAtImageSizeAction()->trigger();
    QCOMPARE(ui().document()->fileName(), chosen);
    QCOMPARE(ui().document()->picture().size(), QSize(10, 10));
    services->pictureReader = nullptr;
    // The held Down: the list's second row, the first file, opens again.
    QTRY_COMPARE(ui().document()->fileName(), first);
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(ui().document()->picture().size(), QSize(30, 20));
}

void TestPictureFiles::outOfMemoryWhileOpeningKeepsEverything_data() {
    QTest::addColumn<bool>("canvasSize");
    QTest::addColumn<bool>("led");
    QTest::addColumn<bool>("whileReading"); // else while drawing the picture read
    QTest::newRow("while reading") << false << true << true;
    QTest::newRow("drawing at its own size") << false << true << false;
    QTest::newRow("capturing at canvas size") << true << true << false;
    QTest::newRow("capturing stretched") << false << false << false;
}

// Memory that runs out while the file is read or its pixels are made leaves everything as it was:
// the picture, its name, the effects, the restore point, the canvas and the file list.
void TestPictureFiles::outOfMemoryWhileOpeningKeepsEverything() {
    QFETCH(bool, canvasSize);
    QFETCH(bool, led);
    QFETCH(bool, whileReading);
    chosen = writeMarkedBmp(folder->path(), 30, 20);
    ui().openAtImageSizeAction()->trigger();
    switchEffectsOn();
    keepAsRestorePoint(*ui().document(), solid(5, 5, Qt::yellow));
    const QImage picture = ui().document()->picture().bitmap();
    const QImage shown = ui().document()->canvasSurface().copy();
    services->pictureReader = [whileReading](const QString&) -> std::unique_ptr<Graphic> {
        if (whileReading)
            throw std::bad_alloc();
        return std::make_unique<UndrawableGraphic>();
    };
    const QString opened = chosen;
    chosen = folder->filePath(QStringLiteral("other.jpg"));
    if (ui().openBasisLed()->isActive() != led)
        ui().trigger("openBasisAction");
    QCOMPARE(errorShownBy(canvasSize ? "openAtCanvasSizeAction" : "openAtImageSizeAction"),
             QStringLiteral("Out of memory."));
    QCOMPARE(ui().document()->fileName(), opened);
    QCOMPARE(ui().fileList()->count(), 1);
    QCOMPARE(ui().document()->picture().bitmap(), picture);
    QCOMPARE(ui().document()->restorePoint(), solid(5, 5, Qt::yellow));
    QCOMPARE(ui().document()->canvasSurface(), shown);
    QVERIFY(ui().invertBox()->isChecked() && ui().mirrorBox()->isChecked() &&
            ui().flipBox()->isChecked());
    QCOMPARE(ui().brightnessSlider()->value(), 60);
    QVERIFY(ui().document()->effects().inverted && ui().document()->effects().flipped);
    QCOMPARE(ui().document()->isStretched(), false);
}

void TestPictureFiles::openDrawsOffTheGuiThread_data() {
    addOpenModes();
}

// Drawing the picture read, capturing the canvas and rendering effects all run beside the
// window, also for the picture an open replaces and with effects on.
void TestPictureFiles::openDrawsOffTheGuiThread() {
    QFETCH(bool, canvasSize);
    QFETCH(bool, led);
    const auto guiDraws = std::make_shared<std::atomic<int>>(0);
    services->pictureReader = [guiDraws](const QString&) {
        return std::make_unique<WatchedGraphic>(
            std::make_unique<RasterGraphic>(Graphic::Kind::JpegImage, solid(900, 700, Qt::red)),
            guiDraws);
    };
    chosen = folder->filePath(QStringLiteral("watched.jpg"));
    openIn(canvasSize, led);
    const QSize size = canvasSize || !led ? QSize(400, 220) : QSize(900, 700);
    QCOMPARE(ui().document()->picture().size(), size);
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(size.width() - 1, size.height() - 1),
             QColor(Qt::red));
    QCOMPARE(guiDraws->load(), 0);

    switchEffectsOn(); // effect renderings draw the picture beside the window too
    QCOMPARE(guiDraws->load(), 0);
    QCOMPARE(ui().document()->effects().brightness, 60);
    openIn(canvasSize, led);
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(guiDraws->load(), 0);
}

void TestPictureFiles::openWithEffectsOnMatchesOpenWithEffectsOff_data() {
    addOpenModes();
}

// Opening switches the effects off first: with effects on, the same file opens to the same
// picture, restore point and canvas, and the picture is what rendering its source gives.
void TestPictureFiles::openWithEffectsOnMatchesOpenWithEffectsOff() {
    QFETCH(bool, canvasSize);
    QFETCH(bool, led);
    chosen = folder->filePath(QStringLiteral("marked.emf"));
    QFile file(chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(markedMetafile());
    file.close();

    openIn(canvasSize, led);
    CanvasDocument& document = *ui().document();
    const QImage picture = document.picture().bitmap();
    const QImage restorePoint = document.restorePoint();
    const QImage shown = ui().document()->canvasSurface().copy();
    // Grey at the top-left, white in the corner, blue inside the ellipse.
    const bool stretched = !led;
    QCOMPARE(picture.pixelColor(20, 20), QColor(128, 128, 128));
    QCOMPARE(picture.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(picture.pixelColor(stretched ? QPoint(253, 146) : QPoint(380, 200)), QColor(Qt::blue));
    document.setBrightness(100); // renders the source again
    QCOMPARE(document.picture().bitmap().convertToFormat(QImage::Format_RGB32),
             picture.convertToFormat(QImage::Format_RGB32));

    switchEffectsOn();
    openIn(canvasSize, led);
    QVERIFY(!ui().invertBox()->isChecked() && !ui().mirrorBox()->isChecked() &&
            !ui().flipBox()->isChecked());
    QCOMPARE(ui().brightnessSlider()->value(), 100);
    QCOMPARE(ui().brightnessSlider()->toolTip(), QStringLiteral("밝기(100): Shift+9"));
    QCOMPARE(document.picture().bitmap(), picture);
    QCOMPARE(document.restorePoint(), restorePoint);
    QCOMPARE(ui().document()->canvasSurface(), shown);
}

void TestPictureFiles::closeDuringAStalledReadEndsTheProgram_data() {
    QTest::addColumn<bool>("exitKey"); // else the window's close request
    QTest::newRow("close request") << false;
    QTest::newRow("Ctrl+X") << true;
}

// A close request or the exit key ends the program while a read stalls for good: the open gives
// up on it at once and the window closes.
void TestPictureFiles::closeDuringAStalledReadEndsTheProgram() {
    QFETCH(bool, exitKey);
    const StalledRead read;
    QWidget* canvas = ui().canvasPanel();
    QList<std::pair<QPointer<QObject>, QEvent*>> events;
    if (exitKey)
        events = {{canvas, keyEvent(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier)},
                  {canvas, keyEvent(QEvent::KeyRelease, Qt::Key_X, Qt::ControlModifier)}};
    else
        events = {{window->windowHandle(), new QCloseEvent}}; // as the window manager asks
    services->pictureReader = read.reader(events);
    chosen = writeMarkedBmp(folder->path(), 30, 20);
    ui().openAtImageSizeAction()->trigger(); // returns once given up
    QVERIFY(!read.ended->load());
    QCOMPARE(ui().document()->fileName(), CanvasDocument::UntitledName);
    QTRY_VERIFY(!window->isVisible());
    read.release();

    // The window's end quit the application's event loop for good; the next test needs one.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

QTEST_MAIN(TestPictureFiles)
#include "tst_picturefiles.moc"
