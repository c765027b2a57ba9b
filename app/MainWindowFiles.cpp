// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's picture files: saving as BMP and JPG, opening with the size popup and the LED,
// and the file list's entries.
#include "app/MainWindow.h"

#include "document/CanvasDocument.h"

#include "app/Application.h"
#include "app/BusyCursor.h"
#include "app/KeyBindings.h"
#include "app/KeyCommands.h"
#include "app/PictureFileDialog.h"
#include "base/QuilloError.h"
#include "widgets/ImageStrip.h"
#include "widgets/Led.h"
#include "widgets/PlatformLimits.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace {

// Opens the dialog in the folder of the proposed name, with that name filled in.
void proposeName(QFileDialog& dialog, const QString& name) {
    // Only a name with a slash may change the folder. For a bare "a.bmp", QFileInfo would answer
    // with the working directory, which exists, and the dialog would leave the folder it last
    // showed.
    const QFileInfo info(name);
    if (name.contains(QLatin1Char('/')) && info.dir().exists())
        dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
}

} // namespace

// Builds the open menu, shared by the open command and the open button's right button. The button
// and m_openOptions must exist before this runs.
void MainWindow::createFileControls() {
    m_openMenu = new QMenu(this);
    const auto item = [this](const QString& caption) {
        QAction* action = m_openMenu->addAction(caption);
        action->setCheckable(false);
        return action;
    };
    m_openAtCanvasSizeAction = item(QStringLiteral(" 그림판 크기로 열기 (&A)"));
    m_openAtCanvasSizeAction->setIcon(ImageStrip::icon(ImageStrip::OpenAtCanvasSize));
    m_openAtImageSizeAction = item(QStringLiteral(" 이미지 크기로 열기 (&B)"));
    m_openAtImageSizeAction->setIcon(ImageStrip::icon(ImageStrip::OpenAtImageSize));
    m_openMenu->addSeparator();
    m_autoOpenAtCanvasSizeAction = item(QStringLiteral(" 그림판 크기로 자동열기 (&C)"));
    m_autoOpenAtImageSizeAction = item(QStringLiteral(" 이미지 크기로 자동열기 (&D)"));
    m_chooseOpenSizeAction = item(QStringLiteral(" 열기를 메뉴로 수동선택 (&E)"));
    m_openMenu->addSeparator();
    m_canvasBasisAction = item(QStringLiteral(" 그림판 기준으로 열기 (&F)"));
    m_imageBasisAction = item(QStringLiteral(" 이미지 기준으로 열기 (&G)"));
    m_openMenu->addSeparator();
    m_keepProportionsAction = item(QStringLiteral(" 이미지 원본비율 유지 (&P)"));
    // The two items that open a picture at once stay uncheckable: they are commands, while these
    // six show a state that showOpenOptions sets.
    for (QAction* a :
         {m_autoOpenAtCanvasSizeAction, m_autoOpenAtImageSizeAction, m_chooseOpenSizeAction,
          m_canvasBasisAction, m_imageBasisAction, m_keepProportionsAction})
        a->setCheckable(true);

    using Mode = OpenOptions::Mode;
    const auto on = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, Application::guarded(handler));
    };
    // A checked item the user picks again would lose its check: the menu shows the options anew.
    connect(m_openOptions, &OpenOptions::changed, this, [this] { showOpenOptions(); });
    // The flag is the size choice: true opens at canvas size, false at image size.
    on(m_openAtCanvasSizeAction, [this] { openChosenPicture(true); });
    on(m_openAtImageSizeAction, [this] { openChosenPicture(false); });
    on(m_autoOpenAtCanvasSizeAction,
       [this] { chooseOpenOption(&OpenOptions::setMode, Mode::AutoAtCanvasSize); });
    on(m_autoOpenAtImageSizeAction,
       [this] { chooseOpenOption(&OpenOptions::setMode, Mode::AutoAtImageSize); });
    on(m_chooseOpenSizeAction, [this] { chooseOpenOption(&OpenOptions::setMode, Mode::Ask); });
    on(m_canvasBasisAction, [this] { chooseOpenOption(&OpenOptions::setCanvasBased, true); });
    on(m_imageBasisAction, [this] { chooseOpenOption(&OpenOptions::setCanvasBased, false); });
    // The new value comes from the options, not from the action: Qt has already flipped the
    // action's check when triggered arrives.
    on(m_keepProportionsAction, [this] {
        chooseOpenOption(&OpenOptions::setKeepProportions, !m_openOptions->keepsProportions());
    });
    // Runs before every popup of the menu, whether it comes from openPicture, the right button or
    // reopenOpenMenu.
    connect(m_openMenu, &QMenu::aboutToShow, this,
            Application::guarded([this] { onOpenMenuAboutToShow(); }));

    // The open button's right-button menu.
    m_openButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_openButton, &QWidget::customContextMenuRequested, this,
            Application::guarded([this] { m_openMenu->popup(QCursor::pos()); }));
}

// Each format has its own dialog, built on first use, owned by the window and kept for later
// saves. The proposed name is set on every call, since the document's default name may have
// changed.
QFileDialog* MainWindow::saveDialog(bool jpeg) {
    // A reference to the member pointer, so the assignment below stores the new dialog for the
    // next call.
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
        // A name typed without an extension gets this one: "cat" comes back as "cat.jpg" from the
        // JPG dialog.
        dialog->setDefaultSuffix(jpeg ? QStringLiteral("jpg") : QStringLiteral("bmp"));
        PictureFileDialog::closeCompletionWithDialog(*dialog);
    }
    proposeName(*dialog, jpeg ? m_document->defaultJpgName() : m_document->defaultBmpName());
    return dialog;
}

// The order matters: the canvas is captured before prepareSave, so the save is prepared from what
// the user sees. Failures leave as QuilloError, so callers must run guarded, as the save actions
// do.
void MainWindow::saveCanvas(PictureFiles::Format format) {
    captureCanvas();
    const PictureFiles::PendingSave pending = m_files->prepareSave(format);
    // Checked before the dialog, so the user isn't asked for a name when the save can't go ahead.
    if (!pending.check.ok())
        throw QuilloError(pending.check.error);
    // A cancel writes nothing; the captured pixels stay in the restore point either way.
    const QString path =
        m_services->runFileDialog(*saveDialog(format == PictureFiles::Format::Jpeg));
    if (path.isEmpty())
        return;
    PictureFiles::Result saved;
    {
        // The block ends the busy cursor before the result is checked, so it is gone by the time
        // an error is thrown.
        const BusyCursor busy(this);
        saved = m_files->save(pending, path);
    }
    if (!saved.ok())
        throw QuilloError(saved.error);
}

void MainWindow::saveBmp() {
    saveCanvas(PictureFiles::Format::Bmp);
}

void MainWindow::saveJpg() {
    saveCanvas(PictureFiles::Format::Jpeg);
}

// With an automatic mode the file dialog comes at once; otherwise the menu pops up and its first
// two items call openChosenPicture.
void MainWindow::openPicture() {
    m_anchor = QCursor::pos();
    m_openCursorPos = m_anchor;
    // The condition asks whether there is an automatic size, not which one: an optional holding
    // false still opens without the menu, at image size.
    if (const std::optional<bool> atCanvasSize = m_openOptions->automaticSize())
        openChosenPicture(*atCanvasSize);
    else
        m_openMenu->popup(m_anchor);
}

// Takes the anchor anew because the right button's popup doesn't pass through openPicture.
// reopenOpenMenu later uses it to put the menu back in the same place.
void MainWindow::onOpenMenuAboutToShow() {
    m_anchor = QCursor::pos();
    // The cursor points into the menu, at the open item the automatic mode suggests.
    const bool imageSize = m_openOptions->automaticSize() == false;
    // An empty optional is not equal to false, so without an automatic size the pointer goes 15
    // pixels down, as for canvas size; only image size gives 35.
    PlatformLimits::movePointer(m_anchor + QPoint(65, imageSize ? 35 : 15));
}

// The size choice reaches the document before the dialog runs, so it stays set even when the user
// cancels.
void MainWindow::openChosenPicture(bool canvasSize) {
    m_document->setOpenedAtCanvasSize(canvasSize);
    const bool canvasBased = m_openOptions->isCanvasBased();
    const QString title =
        QString(canvasSize ? QStringLiteral("그림판 크기") : QStringLiteral("이미지 크기")) +
        QStringLiteral(", ") +
        (canvasBased ? QStringLiteral("그림판 기준으로 열기")
                     : QStringLiteral("이미지 기준으로 열기"));
    // Undoes the pointer's move into the menu by returning it to the position openPicture
    // recorded.
    PlatformLimits::movePointer(m_openCursorPos);
    if (!m_openDialog) {
        m_openDialog = PictureFileDialog::create(this);
        m_openDialog->setObjectName(QStringLiteral("openDialog"));
    }
    m_openDialog->setWindowTitle(title);
    // Empty until a file has been chosen once; after that the dialog starts at the last choice.
    if (!m_lastOpenChoice.isEmpty())
        proposeName(*m_openDialog, m_lastOpenChoice);
    const QString path = m_services->runFileDialog(*m_openDialog);
    if (path.isEmpty())
        return;
    // Stored before the open is tried, so a file that fails to open is still proposed next time.
    m_lastOpenChoice = QFileInfo(path).absoluteFilePath();
    runOpen(&PictureFiles::open, path, m_openOptions->request(canvasSize));
}

// The one path for the dialog, the start-up file, drops and the file list's reloads; open selects
// the PictureFiles method to call. It throws QuilloError on failure, so callers need a guard.
void MainWindow::runOpen(OpenService open, const QString& path, OpenOptions::Request request) {
    PictureFiles::Result opened;
    {
        const BusyCursor busy(this);
        opened = (m_files.get()->*open)(path, request.atCanvasSize, request.stretch);
    }
    // Comes before the ok check so that a cancelled open ends silently and never becomes an error
    // box.
    if (opened.cancelled)
        return;
    if (!opened.ok())
        throw QuilloError(opened.error);
    // An open at image size without stretching leaves the anchor where it was.
    if (request.atCanvasSize || request.stretch)
        m_anchor = mapToGlobal(QPoint(0, 0)); // where a capture of the canvas puts the anchor
}

// Works out what only the window knows, whether the event is aimed at the window and whether it is
// the exit key, and leaves the decision to OpenOptions. The widget and its native window handle
// both count as the window.
InputDuringWork MainWindow::inputDuringOpen(QObject* receiver, QEvent* event) const {
    const bool closesWindow = receiver == this || receiver == windowHandle();
    // The type test must stay first: the cast to QKeyEvent is valid only for key events. Releases
    // count as well, since commands run on release.
    const bool exitKey =
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        m_keyCommands->commandOf(static_cast<const QKeyEvent&>(*event)) == m_commands.exit;
    return OpenOptions::inputDuringOpen(*event, closesWindow, exitKey);
}

void MainWindow::reopenOpenMenu() {
    // After the menu has closed for the chosen item, it opens again at the same place.
    QTimer::singleShot(0, this, Application::guarded([this] {
                           // The pointer must be back before popup: onOpenMenuAboutToShow reads
                           // the anchor from it, and otherwise the menu would wander with each
                           // choice.
                           PlatformLimits::movePointer(m_anchor);
                           m_openMenu->popup(m_anchor);
                       }));
}

// Value is deduced from both the setter and the argument, so the two types must match exactly;
// nothing is converted.
template <typename Value>
void MainWindow::chooseOpenOption(void (OpenOptions::*set)(Value), Value value) {
    (m_openOptions->*set)(value);
    // Refreshes the checks directly, without relying on the setter to signal when the value is
    // unchanged.
    showOpenOptions();
    reopenOpenMenu();
}

// Used by the LED and its key. No menu is involved here, so the display follows through the
// options' changed signal alone.
void MainWindow::toggleOpenBasis() {
    m_openOptions->setCanvasBased(!m_openOptions->isCanvasBased());
}

// Copies the options to the menu and the LED, never the other way. setChecked doesn't emit
// triggered, so the menu handlers aren't run again from here.
void MainWindow::showOpenOptions() {
    using Mode = OpenOptions::Mode;
    const Mode mode = m_openOptions->mode();
    const bool canvasBased = m_openOptions->isCanvasBased();
    m_autoOpenAtCanvasSizeAction->setChecked(mode == Mode::AutoAtCanvasSize);
    m_autoOpenAtImageSizeAction->setChecked(mode == Mode::AutoAtImageSize);
    m_chooseOpenSizeAction->setChecked(mode == Mode::Ask);
    m_canvasBasisAction->setChecked(canvasBased);
    m_imageBasisAction->setChecked(!canvasBased);
    m_keepProportionsAction->setChecked(m_openOptions->keepsProportions());
    m_openBasisLed->setActive(canvasBased);
    m_openBasisLed->setToolTip(
        (canvasBased ? QStringLiteral("그림판 기준: ") : QStringLiteral("이미지 기준: ")) +
        KeyBindings::shortcutText(m_commands.openBasis));
}
