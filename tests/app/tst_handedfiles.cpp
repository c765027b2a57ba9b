// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"
#include "files/codecs/BmpWriter.h"
#include "tests/support/ErrorBoxReader.h"
#include "tests/support/MainWindowDriver.h"
#include "tests/support/MetafileBuilders.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestServices.h"

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A picture file, red with a blue bottom-right pixel.
QString writeBmp(const QString& dir, int w, int h) {
    QImage image = solid(w, h, Qt::red);
    image.setPixelColor(w - 1, h - 1, Qt::blue);
    const QString path = dir + QStringLiteral("/picture%1x%2.bmp").arg(w).arg(h);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(BmpWriter::encode(image)) <= 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QMimeData* fileLink(const QString& path) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

// Drags data over the canvas and drops it there as a drag source offering `actions` would.
// Whether the window took the drag; what the drop starts has run when this returns, with the
// error box it shows read by `errors`.
bool dropOnCanvas(QWidget* window, const QMimeData& data,
                  Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
                  ErrorBoxReader* errors = nullptr) {
    const QPoint at(200, 110);
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QCoreApplication::sendEvent(window, &drop);
    if (errors)
        errors->arm();
    QCoreApplication::processEvents(); // the open or paste runs after the drop has returned
    // Never a move: the source would delete its file.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

// Notes whether any widget was painted while the busy cursor showed.
class BusyPaintWatcher : public QObject {
public:
    bool paintedWhileBusy = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const QCursor* cursor = QApplication::overrideCursor();
        if (event->type() == QEvent::Paint && cursor && cursor->shape() == Qt::WaitCursor)
            paintedWhileBusy = true;
        return false;
    }
};

} // namespace

class TestHandedFiles : public QObject, MainWindowFixture {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void startupFileOpensAtCanvasSize();
    void startupFileThatCannotOpenShowsItsError();
    void droppedFileOpensAsTheOpenCommand_data();
    void droppedFileOpensAsTheOpenCommand();
    void droppedFileThatCannotOpenShowsItsError();
    void droppedImageDataPastes();
    void otherDragsAreRefused_data();
    void otherDragsAreRefused();
    void openAndSaveShowTheBusyCursor();
    void metafileBecomesABitmapWhileBusy();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_chosen; // what the next file dialog answers
};

void TestHandedFiles::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(openWindow());
    m_chosen.clear();
    services->fileDialog = [this](QFileDialog&) { return m_chosen; };
}

void TestHandedFiles::cleanup() {
    closeWindow();
}

void TestHandedFiles::startupFileOpensAtCanvasSize() {
    const QString path = writeBmp(m_folder->path(), 600, 300);
    ui().invertBox()->setChecked(true);
    window->openStartupFile(path);
    QVERIFY(!ui().invertBox()->isChecked());
    // At canvas size and canvas-based: cut to the canvas.
    QCOMPARE(ui().document()->picture().size(), QSize(400, 220));
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(399, 219), QColor(Qt::red));
    QCOMPARE(window->windowTitle(), path + QStringLiteral(" (400×220)"));
    QCOMPARE(ui().fileList()->count(), 1);
    QCOMPARE(ui().fileList()->row(0).path, path);
    QCOMPARE(ui().fileList()->row(0).kind, QStringLiteral("열기"));
    QVERIFY(ui().fileList()->row(0).openedAtCanvasSize);
}

void TestHandedFiles::startupFileThatCannotOpenShowsItsError() {
    const QString missing = m_folder->filePath(QStringLiteral("missing.bmp"));
    ErrorBoxReader reader;
    reader.arm();
    window->openStartupFile(missing);
    QVERIFY2(reader.text.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)),
             qPrintable(reader.text));
    QVERIFY(reader.critical);
    QCOMPARE(window->windowTitle(), QStringLiteral("제목 없음.bmp (400×220)"));
    QCOMPARE(ui().fileList()->count(), 0);
    QVERIFY(window->isVisible());
}

void TestHandedFiles::droppedFileOpensAsTheOpenCommand_data() {
    QTest::addColumn<QString>("before"); // the open-menu item triggered before the drop
    QTest::addColumn<QSize>("picture");
    QTest::newRow("fresh start: canvas size") << QString() << QSize(400, 220);
    QTest::newRow("after an open at image size")
        << QStringLiteral("openAtImageSizeAction") << QSize(600, 300);
    QTest::newRow("automatic open at image size")
        << QStringLiteral("autoOpenAtImageSizeAction") << QSize(600, 300);
    QTest::newRow("automatic open at canvas size, after one at image size")
        << QStringLiteral("openAtImageSizeAction,autoOpenAtCanvasSizeAction") << QSize(400, 220);
}

void TestHandedFiles::droppedFileOpensAsTheOpenCommand() {
    QFETCH(QString, before);
    QFETCH(QSize, picture);
    const QString path = writeBmp(m_folder->path(), 600, 300);
    for (const QString& name : before.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        m_chosen = writeBmp(m_folder->path(), 30, 20);
        ui().action(qPrintable(name))->trigger();
    }
    const int entries = ui().fileList()->count();

    const std::unique_ptr<QMimeData> link(fileLink(path));
    QVERIFY(dropOnCanvas(window.get(), *link));
    QCOMPARE(ui().document()->fileName(), path);
    QCOMPARE(ui().document()->picture().size(), picture);
    QCOMPARE(ui().fileList()->count(), entries + 1);
    QCOMPARE(ui().fileList()->row(0).path, path);
    QCOMPARE(ui().fileList()->row(0).kind, QStringLiteral("열기"));
    QCOMPARE(ui().fileList()->row(0).openedAtCanvasSize, picture == QSize(400, 220));
}

void TestHandedFiles::droppedFileThatCannotOpenShowsItsError() {
    const QString opened = writeBmp(m_folder->path(), 30, 20);
    window->openStartupFile(opened);
    const QString broken = m_folder->filePath(QStringLiteral("broken.jpg"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xFF\xD8\xFF\xE0\x00", 5);
    file.close();

    ErrorBoxReader reader;
    const std::unique_ptr<QMimeData> link(fileLink(broken));
    QVERIFY(dropOnCanvas(window.get(), *link, Qt::CopyAction, &reader));
    QVERIFY2(reader.text.startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(broken)),
             qPrintable(reader.text));
    QCOMPARE(ui().document()->fileName(), opened);
    QCOMPARE(ui().fileList()->count(), 1);
}

void TestHandedFiles::droppedImageDataPastes() {
    window->openStartupFile(writeBmp(m_folder->path(), 30, 20));
    const QString name = ui().document()->fileName();
    QMimeData data;
    data.setImageData(solid(50, 40, Qt::green));
    // A browser's picture: image data with a web address, no file.
    data.setUrls({QUrl(QStringLiteral("https://example.org/green.png"))});
    QVERIFY(dropOnCanvas(window.get(), data));
    QCOMPARE(ui().document()->picture().size(), QSize(50, 40));
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(49, 39), QColor(Qt::green));
    // A paste names no file and lists none.
    QCOMPARE(ui().document()->fileName(), name);
    QCOMPARE(ui().fileList()->count(), 1);
}

void TestHandedFiles::otherDragsAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("text") << "text";
    QTest::newRow("a web address") << "web";
    QTest::newRow("a file offered only for moving") << "move";
}

void TestHandedFiles::otherDragsAreRefused() {
    QFETCH(QString, kind);
    QMimeData data;
    Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    if (kind == QLatin1String("text")) {
        data.setText(QStringLiteral("/tmp/picture.bmp"));
    } else if (kind == QLatin1String("web")) {
        data.setUrls({QUrl(QStringLiteral("https://example.org/picture.bmp"))});
    } else {
        data.setUrls({QUrl::fromLocalFile(writeBmp(m_folder->path(), 30, 20))});
        actions = Qt::MoveAction;
    }
    const QImage before = ui().document()->canvasSurface().copy();
    QVERIFY(!dropOnCanvas(window.get(), data, actions));
    QCOMPARE(ui().document()->canvasSurface(), before);
    QCOMPARE(ui().fileList()->count(), 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestHandedFiles::openAndSaveShowTheBusyCursor() {
    // A window with parts waiting to be painted, as a dialog that just closed leaves it, is
    // painted under the busy cursor before the work starts.
    BusyPaintWatcher watcher;
    qApp->installEventFilter(&watcher);
    ui().overlay()->update();
    window->openStartupFile(writeBmp(m_folder->path(), 30, 20));
    QVERIFY(watcher.paintedWhileBusy);
    QVERIFY(!QApplication::overrideCursor());

    // Not while the name is chosen, but while the file is written.
    watcher.paintedWhileBusy = false;
    bool busyInDialog = true;
    services->fileDialog = [&](QFileDialog&) {
        busyInDialog = QApplication::overrideCursor() != nullptr;
        return m_folder->filePath(QStringLiteral("saved.bmp"));
    };
    ui().overlay()->update();
    ui().trigger("saveBmpAction");
    QVERIFY(!busyInDialog);
    QVERIFY(watcher.paintedWhileBusy);
    QVERIFY(!QApplication::overrideCursor());

    // A failure gives the cursor back too.
    ErrorBoxReader reader;
    reader.arm();
    window->openStartupFile(m_folder->filePath(QStringLiteral("missing.bmp")));
    QVERIFY(!reader.text.isEmpty());
    QVERIFY(!QApplication::overrideCursor());
}

// A metafile opened at its own size is played into a bitmap of that size, the slow part of an
// open: that happens before the busy cursor goes, not at the next paint.
void TestHandedFiles::metafileBecomesABitmapWhileBusy() {
    EmfBuilder emf;
    emf.record(39, {1, 0, 0x0000ff, 0}); // a red brush
    emf.record(37, {1});
    emf.record(43, {0, 0, 1200, 900}); // RECTANGLE
    m_chosen = m_folder->filePath(QStringLiteral("large.emf"));
    QFile file(m_chosen);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(emf.build(1200, 900));
    file.close();

    bool refilledWhileBusy = false;
    connect(ui().document(), &CanvasDocument::canvasSurfaceRefilled, this, [&] {
        const QCursor* cursor = QApplication::overrideCursor();
        refilledWhileBusy = refilledWhileBusy || (cursor && cursor->shape() == Qt::WaitCursor);
    });
    ui().openAtImageSizeAction()->trigger();
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(refilledWhileBusy);
    QVERIFY(ui().document()->picture().isBitmap());
    QCOMPARE(ui().document()->picture().size(), QSize(1200, 900));
    QCOMPARE(ui().document()->picture().bitmap().pixelColor(600, 450), QColor(Qt::red));
}

QTEST_MAIN(TestHandedFiles)
#include "tst_handedfiles.moc"
