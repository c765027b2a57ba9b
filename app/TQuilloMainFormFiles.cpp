// The main window's picture files: saving as BMP and JPG, opening with the size popup and the LED,
// and the file list's entries.
#include "app/TQuilloMainForm.h"

#include "app/QuilloApplication.h"
#include "base/QuilloError.h"
#include "canvas/BitmapGraphic.h"
#include "canvas/PaintBox.h"
#include "canvas/PictureView.h"
#include "files/MemoryDB.h"
#include "files/PictureFileDialog.h"
#include "files/codecs/BmpWriter.h"
#include "files/codecs/JpegCodec.h"
#include "files/codecs/PictureFileCodec.h"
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

// Moves pictures between files and the canvas and records saves and opens in the file list. A save
// captures the canvas, asks for a path, writes the file and only then updates the name, the titles
// and the list. An open starts at the open button, directly or through SizePopup, and runs through
// pMenu1Click, which asks for the path, to LoadPictureFile, which decodes it. ImageSizeLED holds
// the canvas or image basis, and the marks of pMenu6 and pMenu7 are derived from it.
// createFileControls must run before the other handlers, since it creates the menu and sets
// runFileDialog.
const QString OpenKind = QStringLiteral("열기");
const QString BmpKind = QStringLiteral("비트맵 저장");
const QString JpgKind = QStringLiteral("JPG 저장");

// Opens the dialog in the folder of the proposed name, with that name filled in.
void proposeName(QFileDialog& dialog, const QString& name) {
    const QFileInfo info(name);
    // Only a name with a folder part moves the dialog: "/pics/a.bmp" opens /pics with a.bmp filled
    // in. A bare name, or one whose folder no longer exists, leaves the dialog's folder as it was.
    if (name.contains(QLatin1Char('/')) && info.dir().exists())
        dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
}

} // namespace

void TQuilloMainForm::createFileControls() {
    SizePopup = new QMenu(this);
    const auto item = [this](const QString& caption) {
        QAction* action = SizePopup->addAction(caption);
        action->setCheckable(false);
        return action;
    };
    pMenu1 = item(QStringLiteral(" 그림판 크기로 열기 (&A)"));
    pMenu1->setIcon(ImageStrip::icon(8));
    pMenu2 = item(QStringLiteral(" 이미지 크기로 열기 (&B)"));
    pMenu2->setIcon(ImageStrip::icon(9));
    SizePopup->addSeparator();
    pMenu3 = item(QStringLiteral(" 그림판 크기로 자동열기 (&C)"));
    pMenu4 = item(QStringLiteral(" 이미지 크기로 자동열기 (&D)"));
    pMenu5 = item(QStringLiteral(" 열기를 메뉴로 수동선택 (&E)"));
    SizePopup->addSeparator();
    pMenu6 = item(QStringLiteral(" 그림판 기준으로 열기 (&F)"));
    pMenu7 = item(QStringLiteral(" 이미지 기준으로 열기 (&G)"));
    SizePopup->addSeparator();
    pMenu8 = item(QStringLiteral(" 이미지 원본비율 유지 (&P)"));
    for (QAction* a : {pMenu3, pMenu4, pMenu5, pMenu6, pMenu7, pMenu8})
        a->setCheckable(true);
    // The starting state is to ask by menu, on the canvas basis. setChecked does not emit
    // triggered, so these calls run no handler and leave ImageSizeLED alone.
    pMenu5->setChecked(true);
    pMenu6->setChecked(true);

    // Handlers may throw, as saveCapturedCanvas does, and Qt does not support exceptions leaving a
    // slot, hence the guarded wrapper.
    const auto on = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, QuilloApplication::guarded(handler));
    };
    on(pMenu1, [this] { pMenu1Click(pMenu1); });
    on(pMenu2, [this] { pMenu1Click(pMenu2); });
    on(pMenu3, [this] { pMenu3Click(pMenu3); });
    on(pMenu4, [this] { pMenu3Click(pMenu4); });
    on(pMenu5, [this] { pMenu3Click(pMenu5); });
    on(pMenu6, [this] { pMenu6Click(); });
    on(pMenu7, [this] { pMenu7Click(); });
    on(pMenu8, [this] { pMenu8Click(); });
    // Emitted before each showing, whether it comes from the open button, its context menu or
    // ReopenSizePopup.
    connect(SizePopup, &QMenu::aboutToShow, this,
            QuilloApplication::guarded([this] { SizePopupPopup(); }));

    connect(SaveBmpButton, &QPushButton::clicked, this,
            QuilloApplication::guarded([this] { SaveBmpButtonClick(); }));
    connect(SaveJpgButton, &QPushButton::clicked, this,
            QuilloApplication::guarded([this] { SaveJpgButtonClick(); }));
    connect(OpenButton, &QPushButton::clicked, this,
            QuilloApplication::guarded([this] { OpenButtonClick(); }));
    // The open button's right-button menu.
    OpenButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OpenButton, &QWidget::customContextMenuRequested, this,
            QuilloApplication::guarded([this] { SizePopup->popup(QCursor::pos()); }));
    connect(ImageSizeLED, &Led::clicked, this,
            QuilloApplication::guarded([this] { ImageSizeLEDClick(); }));

    runFileDialog = [](QFileDialog& dialog) {
        // A cancel and an empty selection both give an empty string, which callers take as nothing
        // to do.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
}

void TQuilloMainForm::AddFileListEntry(const QString& file, const QString& kind,
                                       const QDateTime& time) {
    // OpenAtCanvasSize is stored as it stands now; the grid later picks pMenu1 or pMenu2 from it
    // when the row is loaded again.
    MemoryDB->append(file, kind, time, OpenAtCanvasSize);
}

QFileDialog* TQuilloMainForm::saveDialog(bool jpeg) {
    // A reference to the member pointer, so the dialog created below is kept there and reused by
    // the next save of that kind.
    QFileDialog*& dialog = jpeg ? SaveJpgDialog : SaveBmpDialog;
    if (!dialog) {
        dialog = new QFileDialog(this);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setWindowTitle(jpeg ? QStringLiteral("JPG 저장") : QStringLiteral("비트맵 저장"));
        dialog->setNameFilter(jpeg ? QStringLiteral("JPG파일 (*.jpg)")
                                   : QStringLiteral("비트맵파일 (*.bmp)"));
        // A name typed without an extension gets this one: "cat" is saved as cat.jpg or cat.bmp.
        dialog->setDefaultSuffix(jpeg ? QStringLiteral("jpg") : QStringLiteral("bmp"));
    }
    proposeName(*dialog, jpeg ? SaveJpgDialogFileName : SaveBmpDialogFileName);
    return dialog;
}

void TQuilloMainForm::saveCapturedCanvas(bool jpeg) {
    // Captured before the dialog opens, so an empty canvas is reported without asking for a name
    // and the file gets the pixels of the moment of the click.
    CaptureCanvasFromScreen();
    if (ScratchBitmap.isNull())
        throw QuilloError(QStringLiteral("Cannot save an empty canvas (%1×%2): make it at least "
                                         "one pixel wide and high")
                              .arg(MainPanel->width())
                              .arg(MainPanel->height()));
    // A cancel writes nothing; the captured pixels stay in ScratchBitmap either way.
    const QString path = runFileDialog(*saveDialog(jpeg));
    if (path.isEmpty())
        return;
    // Written beside the target and renamed over it only when complete, so a failed save never
    // leaves a damaged file behind. The JPEG streams straight into it: no second copy in memory.
    QSaveFile file(path);
    // Each step that fails leaves its reason here. While it is empty the save may go on to commit;
    // otherwise the temporary file is dropped and one error is thrown below.
    QString failure;
    if (!file.open(QIODevice::WriteOnly)) {
        failure = file.errorString();
    } else {
        // An exception other than QuilloError passes through, and the QSaveFile destructor then
        // discards the uncommitted data, leaving the target untouched.
        try {
            if (jpeg) {
                JpegCodec::encode(ScratchBitmap, file);
            } else {
                const QByteArray bytes = BmpWriter::encode(ScratchBitmap);
                if (file.write(bytes) != bytes.size())
                    failure = file.errorString();
            }
        } catch (const QuilloError& error) {
            failure = error.message();
        }
        if (failure.isEmpty() && !file.commit())
            failure = file.errorString();
        if (!failure.isEmpty())
            file.cancelWriting();
    }
    if (!failure.isEmpty())
        throw QuilloError(QStringLiteral("Cannot create file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(path), failure));
    // Reached only after a successful commit, so the title and the list never name a file that a
    // failed save did not write.
    CurrentFileName = QFileInfo(path).absoluteFilePath();
    UpdateTitles();
    AddFileListEntry(CurrentFileName, jpeg ? JpgKind : BmpKind, QDateTime::currentDateTime());
}

void TQuilloMainForm::SaveBmpButtonClick() {
    saveCapturedCanvas(false);
}

void TQuilloMainForm::SaveJpgButtonClick() {
    saveCapturedCanvas(true);
}

void TQuilloMainForm::OpenButtonClick() {
    AnchorPoint = QCursor::pos();
    // AnchorPoint is shared and gets overwritten by SizePopupPopup and by captures; this copy
    // keeps the click position for pMenu1Click.
    OpenCursorPos = AnchorPoint;
    if (pMenu3->isChecked())
        pMenu1Click(pMenu1);
    else if (pMenu4->isChecked())
        pMenu1Click(pMenu2);
    else
        SizePopup->popup(AnchorPoint);
}

void TQuilloMainForm::SizePopupPopup() {
    // Read before the cursor moves, because ReopenSizePopup brings the menu back to this point.
    // From (200, 100) the cursor goes to (265, 135) when pMenu4 is checked, otherwise to (265,
    // 115).
    AnchorPoint = QCursor::pos();
    // The cursor points into the menu, at the open item the automatic mode suggests.
    QCursor::setPos(AnchorPoint + QPoint(65, pMenu4->isChecked() ? 35 : 15));
    // The LED may have been clicked since the last showing, so both marks are set from it again.
    pMenu6->setChecked(ImageSizeLED->isActive());
    pMenu7->setChecked(!pMenu6->isChecked());
}

void TQuilloMainForm::pMenu1Click(QObject* sender) {
    const bool canvasSize = sender == pMenu1;
    OpenAtCanvasSize = canvasSize;
    const bool canvasBased = ImageSizeLED->isActive();
    const QString title =
        QString(canvasSize ? QStringLiteral("그림판 크기") : QStringLiteral("이미지 크기")) +
        QStringLiteral(", ") +
        (canvasBased ? QStringLiteral("그림판 기준으로 열기")
                     : QStringLiteral("이미지 기준으로 열기"));
    // Undoes the cursor move of SizePopupPopup before the dialog opens.
    QCursor::setPos(OpenCursorPos);
    if (!OpenPicDlalig)
        OpenPicDlalig = PictureFileDialog::create(this);
    OpenPicDlalig->setWindowTitle(title);
    const QString path = runFileDialog(*OpenPicDlalig);
    if (path.isEmpty())
        return;
    // LoadPictureFile takes its path from CurrentFileName, so this has to be set before the call.
    CurrentFileName = QFileInfo(path).absoluteFilePath();
    LoadPictureFile(sender);
    AddFileListEntry(CurrentFileName, OpenKind, QDateTime::currentDateTime());
}

void TQuilloMainForm::LoadPictureFile(QObject* sender) {
    try {
        ApplyPictureEffects(true, nullptr);
        // The earlier picture goes before decoding starts, so a file that fails to decode ends
        // with an empty picture.
        MyImage->Picture().clear();
        MyImage->setStretch(!ImageSizeLED->isActive());
        // While the overlay is hidden, the canvas shows the view's own rendering of the file.
        MyPaintBox->hide();
        MyImage->Picture().setGraphic(PictureFileCodec::decode(CurrentFileName));
        MyImage->Refresh();
        // With a 300×200 canvas and an 800×600 file, this branch replaces the picture by the
        // 300×200 rendering. The other branch, for pMenu2 on the canvas basis, keeps the 800×600
        // picture and only fits ScratchBitmap to it.
        if (MyImage->Stretch() || sender == pMenu1) {
            CaptureCanvasFromScreen();
            MyImage->Picture().setBitmap(ScratchBitmap);
        } else {
            ScratchBitmap = BitmapGraphic::resized(ScratchBitmap, MyImage->Picture().width(),
                                                   MyImage->Picture().height());
        }
        MyPaintBox->show();
        UpdateTitles();
    } catch (...) {
        // A file that cannot be loaded leaves the untitled empty picture, without a message.
        MyPaintBox->show();
        MyImage->Refresh();
        CurrentFileName = UntitledName;
        UpdateTitles();
    }
}

void TQuilloMainForm::ReopenSizePopup() {
    // After the menu has closed for the chosen item, it opens again at the same place.
    QTimer::singleShot(0, this, QuilloApplication::guarded([this] {
                           // SizePopupPopup reads the cursor again as the new AnchorPoint, so
                           // without this step the anchor would jump to wherever the item was
                           // clicked.
                           QCursor::setPos(AnchorPoint);
                           SizePopup->popup(AnchorPoint);
                       }));
}

void TQuilloMainForm::pMenu3Click(QObject* sender) {
    // A click has already toggled the clicked action, so choosing the checked mode again would
    // uncheck it. Setting all three keeps exactly one checked.
    for (QAction* mode : {pMenu3, pMenu4, pMenu5})
        mode->setChecked(mode == sender);
    ReopenSizePopup();
}

void TQuilloMainForm::pMenu6Click() {
    pMenu6->setChecked(true);
    pMenu7->setChecked(false);
    // The LED has to change before the menu reopens, since SizePopupPopup derives the marks from
    // it and would otherwise put the old ones back.
    ImageSizeLED->setActive(true);
    ImageSizeLED->setToolTip(QStringLiteral("그림판 기준: Ctrl+U"));
    ReopenSizePopup();
}

void TQuilloMainForm::pMenu7Click() {
    pMenu6->setChecked(false);
    pMenu7->setChecked(true);
    ImageSizeLED->setActive(false);
    ImageSizeLED->setToolTip(QStringLiteral("이미지 기준: Ctrl+U"));
    ReopenSizePopup();
}

void TQuilloMainForm::pMenu8Click() {
    // The action has toggled its own check already.
    MyImage->setProportional(pMenu8->isChecked());
    ReopenSizePopup();
}

void TQuilloMainForm::ImageSizeLEDClick() {
    // Nothing is reloaded here: the new basis counts from the next load, and the menu marks follow
    // at the next showing.
    ImageSizeLED->setActive(!ImageSizeLED->isActive());
    ImageSizeLED->setToolTip(ImageSizeLED->isActive() ? QStringLiteral("그림판 기준: Ctrl+U")
                                                      : QStringLiteral("이미지 기준: Ctrl+U"));
}
