// The main window's picture files: saving as BMP and JPG, opening with the size popup and the LED,
// and the file list's entries.
#include "app/MainWindow.h"

#include "document/CanvasDocument.h"

#include "app/Application.h"
#include "app/BackgroundWork.h"
#include "app/BusyCursor.h"
#include "base/QuilloError.h"
#include "files/FileListModel.h"
#include "files/PictureFileDialog.h"
#include "files/codecs/BmpWriter.h"
#include "files/codecs/JpegCodec.h"
#include "files/codecs/PictureFileCodec.h"
#include "view/CanvasOverlay.h"
#include "widgets/ImageStrip.h"
#include "widgets/Led.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

namespace {

// Opens the dialog in the folder of the proposed name, with that name filled in.
void proposeName(QFileDialog& dialog, const QString& name) {
    const QFileInfo info(name);
    if (name.contains(QLatin1Char('/')) && info.dir().exists())
        dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
}

} // namespace

void MainWindow::createFileControls() {
    m_openMenu = new QMenu(this);
    const auto item = [this](const QString& caption) {
        QAction* action = m_openMenu->addAction(caption);
        action->setCheckable(false);
        return action;
    };
    m_openAtCanvasSizeAction = item(QStringLiteral(" 그림판 크기로 열기 (&A)"));
    m_openAtCanvasSizeAction->setIcon(ImageStrip::icon(8));
    m_openAtImageSizeAction = item(QStringLiteral(" 이미지 크기로 열기 (&B)"));
    m_openAtImageSizeAction->setIcon(ImageStrip::icon(9));
    m_openMenu->addSeparator();
    m_autoOpenAtCanvasSizeAction = item(QStringLiteral(" 그림판 크기로 자동열기 (&C)"));
    m_autoOpenAtImageSizeAction = item(QStringLiteral(" 이미지 크기로 자동열기 (&D)"));
    m_chooseOpenSizeAction = item(QStringLiteral(" 열기를 메뉴로 수동선택 (&E)"));
    m_openMenu->addSeparator();
    m_canvasBasisAction = item(QStringLiteral(" 그림판 기준으로 열기 (&F)"));
    m_imageBasisAction = item(QStringLiteral(" 이미지 기준으로 열기 (&G)"));
    m_openMenu->addSeparator();
    m_keepProportionsAction = item(QStringLiteral(" 이미지 원본비율 유지 (&P)"));
    for (QAction* a :
         {m_autoOpenAtCanvasSizeAction, m_autoOpenAtImageSizeAction, m_chooseOpenSizeAction,
          m_canvasBasisAction, m_imageBasisAction, m_keepProportionsAction})
        a->setCheckable(true);

    using Mode = OpenOptions::Mode;
    const auto on = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, Application::guarded(handler));
    };
    on(m_openAtCanvasSizeAction, [this] { openChosenPicture(true); });
    on(m_openAtImageSizeAction, [this] { openChosenPicture(false); });
    on(m_autoOpenAtCanvasSizeAction, [this] { chooseOpenMode(Mode::AutoAtCanvasSize); });
    on(m_autoOpenAtImageSizeAction, [this] { chooseOpenMode(Mode::AutoAtImageSize); });
    on(m_chooseOpenSizeAction, [this] { chooseOpenMode(Mode::Ask); });
    on(m_canvasBasisAction, [this] { chooseOpenBasis(true); });
    on(m_imageBasisAction, [this] { chooseOpenBasis(false); });
    on(m_keepProportionsAction, [this] {
        m_openOptions.keepProportions = !m_openOptions.keepProportions;
        showOpenOptions();
        reopenOpenMenu();
    });
    connect(m_openMenu, &QMenu::aboutToShow, this,
            Application::guarded([this] { onOpenMenuAboutToShow(); }));

    // The open button's right-button menu.
    m_openButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_openButton, &QWidget::customContextMenuRequested, this,
            Application::guarded([this] { m_openMenu->popup(QCursor::pos()); }));
}

void MainWindow::addFileListEntry(const QString& file, const QString& kind, const QDateTime& time) {
    m_fileList->append(file, kind, time, m_document->openedAtCanvasSize());
}

QFileDialog* MainWindow::saveDialog(bool jpeg) {
    QFileDialog*& dialog = jpeg ? m_saveJpgDialog : m_saveBmpDialog;
    if (!dialog) {
        dialog = new QFileDialog(this);
        dialog->setObjectName(jpeg ? QStringLiteral("saveJpgDialog")
                                   : QStringLiteral("saveBmpDialog"));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setWindowTitle(jpeg ? QStringLiteral("JPG 저장") : QStringLiteral("비트맵 저장"));
        dialog->setNameFilter(jpeg ? QStringLiteral("JPG파일 (*.jpg)")
                                   : QStringLiteral("비트맵파일 (*.bmp)"));
        dialog->setDefaultSuffix(jpeg ? QStringLiteral("jpg") : QStringLiteral("bmp"));
        PictureFileDialog::closeCompletionWithDialog(*dialog);
    }
    proposeName(*dialog, jpeg ? m_document->defaultJpgName() : m_document->defaultBmpName());
    return dialog;
}

void MainWindow::saveCapturedCanvas(bool jpeg) {
    captureCanvas();
    const QImage& canvas = m_document->restorePoint();
    if (canvas.isNull())
        throw QuilloError(QStringLiteral("Cannot save an empty canvas (%1×%2): make it at least "
                                         "one pixel wide and high")
                              .arg(m_document->canvasSize().width())
                              .arg(m_document->canvasSize().height()));
    // A cancel writes nothing; the captured pixels stay in the restore point either way.
    const QString path = m_services->runFileDialog(*saveDialog(jpeg));
    if (path.isEmpty())
        return;
    const BusyCursor busy(this);
    // Written beside the target and renamed over it only when complete, so a failed save never
    // leaves a damaged file behind. The JPEG streams straight into it: no second copy in memory.
    const QString failure = runKeepingWindowPainted([canvas, &path, jpeg] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        QString reason;
        try {
            if (jpeg) {
                JpegCodec::encode(canvas, file);
            } else {
                const QByteArray bytes = BmpWriter::encode(canvas);
                if (file.write(bytes) != bytes.size())
                    reason = file.errorString();
            }
        } catch (const QuilloError& error) {
            reason = error.message();
        }
        if (reason.isEmpty() && !file.commit())
            reason = file.errorString();
        if (!reason.isEmpty())
            file.cancelWriting();
        return reason;
    });
    if (!failure.isEmpty())
        throw QuilloError(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(path), failure));
    m_document->setFileName(QFileInfo(path).absoluteFilePath());
    addFileListEntry(m_document->fileName(),
                     jpeg ? FileListModel::SavedAsJpgKind : FileListModel::SavedAsBmpKind,
                     QDateTime::currentDateTime());
}

void MainWindow::saveBmp() {
    saveCapturedCanvas(false);
}

void MainWindow::saveJpg() {
    saveCapturedCanvas(true);
}

void MainWindow::openPicture() {
    m_anchor = QCursor::pos();
    m_openCursorPos = m_anchor;
    if (m_openOptions.mode == OpenOptions::Mode::AutoAtCanvasSize)
        openChosenPicture(true);
    else if (m_openOptions.mode == OpenOptions::Mode::AutoAtImageSize)
        openChosenPicture(false);
    else
        m_openMenu->popup(m_anchor);
}

void MainWindow::onOpenMenuAboutToShow() {
    m_anchor = QCursor::pos();
    // The cursor points into the menu, at the open item the automatic mode suggests.
    const bool imageSize = m_openOptions.mode == OpenOptions::Mode::AutoAtImageSize;
    QCursor::setPos(m_anchor + QPoint(65, imageSize ? 35 : 15));
}

void MainWindow::openChosenPicture(bool canvasSize) {
    m_document->setOpenedAtCanvasSize(canvasSize);
    const bool canvasBased = m_openOptions.canvasBased;
    const QString title =
        QString(canvasSize ? QStringLiteral("그림판 크기") : QStringLiteral("이미지 크기")) +
        QStringLiteral(", ") +
        (canvasBased ? QStringLiteral("그림판 기준으로 열기")
                     : QStringLiteral("이미지 기준으로 열기"));
    QCursor::setPos(m_openCursorPos);
    if (!m_openDialog) {
        m_openDialog = PictureFileDialog::create(this);
        m_openDialog->setObjectName(QStringLiteral("openDialog"));
    }
    m_openDialog->setWindowTitle(title);
    if (!m_lastOpenChoice.isEmpty())
        proposeName(*m_openDialog, m_lastOpenChoice);
    const QString path = m_services->runFileDialog(*m_openDialog);
    if (path.isEmpty())
        return;
    m_lastOpenChoice = QFileInfo(path).absoluteFilePath();
    openPictureFile(path, canvasSize);
}

void MainWindow::loadPictureFile(const QString& path, bool canvasSize) {
    // The file is read, and every step whose cost grows with the picture done, before anything
    // changes and beside the painted window: a file that cannot be opened raises its error and
    // leaves the picture, its name, the effects, the restore point and the file list as they were.
    const BusyCursor busy(this);
    CanvasDocument::OpenStart start = m_document->openStart(canvasSize, !m_openOptions.canvasBased);
    CanvasDocument::OpenedPicture opened = runKeepingWindowPainted([this, &path, &start] {
        // Kept at its own size the picture must fit the picture limits there; captured into the
        // canvas it is only ever drawn at the canvas's size.
        const PictureFileCodec::Drawing drawing = start.keepsOwnSize()
                                                      ? PictureFileCodec::Drawing::AtNaturalSize
                                                      : PictureFileCodec::Drawing::Scaled;
        return CanvasDocument::prepareOpen(m_services->readPicture(path, drawing), start);
    });
    m_document->setFileName(path);
    CanvasDocument::OpenedPicture replaced = m_document->adoptOpen(std::move(opened));
    if (!start.keepsOwnSize())
        m_anchor = mapToGlobal(QPoint(0, 0)); // where a capture of the canvas puts the anchor
    // The old picture and restore point (the start holds it too) may be picture-sized.
    releaseInBackground(std::move(replaced), std::move(start));
    // The refill the next paint would run happens now, under the busy cursor.
    m_document->canvasSurface();
}

void MainWindow::reopenOpenMenu() {
    // After the menu has closed for the chosen item, it opens again at the same place.
    QTimer::singleShot(0, this, Application::guarded([this] {
                           QCursor::setPos(m_anchor);
                           m_openMenu->popup(m_anchor);
                       }));
}

void MainWindow::chooseOpenMode(OpenOptions::Mode mode) {
    m_openOptions.mode = mode;
    showOpenOptions();
    reopenOpenMenu();
}

void MainWindow::chooseOpenBasis(bool canvasBased) {
    m_openOptions.canvasBased = canvasBased;
    showOpenOptions();
    reopenOpenMenu();
}

void MainWindow::toggleOpenBasis() {
    m_openOptions.canvasBased = !m_openOptions.canvasBased;
    showOpenOptions();
}

void MainWindow::showOpenOptions() {
    using Mode = OpenOptions::Mode;
    m_autoOpenAtCanvasSizeAction->setChecked(m_openOptions.mode == Mode::AutoAtCanvasSize);
    m_autoOpenAtImageSizeAction->setChecked(m_openOptions.mode == Mode::AutoAtImageSize);
    m_chooseOpenSizeAction->setChecked(m_openOptions.mode == Mode::Ask);
    m_canvasBasisAction->setChecked(m_openOptions.canvasBased);
    m_imageBasisAction->setChecked(!m_openOptions.canvasBased);
    m_keepProportionsAction->setChecked(m_openOptions.keepProportions);
    m_openBasisLed->setActive(m_openOptions.canvasBased);
    m_openBasisLed->setToolTip(m_openOptions.canvasBased ? QStringLiteral("그림판 기준: Ctrl+U")
                                                         : QStringLiteral("이미지 기준: Ctrl+U"));
    m_document->setProportional(m_openOptions.keepProportions);
}
