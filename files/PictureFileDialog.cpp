/*
 * Builds the dialog for choosing a picture to open, with a preview of the selected file beside the
 * list. The dialog's signals drive the rest: a newly chosen filter is turned into patterns for the
 * file model, a newly selected path is decoded and painted into the preview label, and the end of
 * the dialog hides any completion popup. Nothing is kept between calls, as the widgets and
 * connections live and die with the dialog.
 */
#include "files/PictureFileDialog.h"

#include "document/BitmapGraphic.h"
#include "files/codecs/PictureFileCodec.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>

namespace {

// Each text must end with its patterns in parentheses, as patterns() cuts them out from there. The
// first entry is the one in force when the dialog opens.
const QStringList Filters = {QStringLiteral("이미지 (*.bmp; *.emf; *.ico; *.jpg; *.wmf)"),
                             QStringLiteral("비트맵 (*.bmp)"),
                             QStringLiteral("EMF (*.emf)"),
                             QStringLiteral("ICO (*.ico)"),
                             QStringLiteral("JPG (*.jpg)"),
                             QStringLiteral("WMF (*.wmf)"),
                             QStringLiteral("모든 파일 (*.*)")};

constexpr int PreviewSize = 160;

QPixmap previewOf(const QString& path) {
    try {
        const auto graphic = PictureFileCodec::decode(path, PictureFileCodec::Drawing::Scaled);
        if (!graphic || graphic->size().isEmpty())
            return {};
        const QSize fitted = graphic->size().scaled(PreviewSize, PreviewSize, Qt::KeepAspectRatio);
        // Small pictures are not enlarged: 400x200 is shown at 160x80, but a 16x16 icon, which
        // would fit at 160x160, stays 16x16.
        QImage image(fitted.boundedTo(graphic->size()), QImage::Format_RGB32);
        // A new QImage has undefined pixels, and transparent parts of the picture let this white
        // show.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        graphic->draw(painter, image.rect());
        return QPixmap::fromImage(image);
    } catch (...) {
        return {}; // not a picture we can read: no preview
    }
}

} // namespace

// Takes what follows the last "(" and drops the final character, the ")": "JPG (*.jpg)" gives
// "*.jpg". The split at semicolons and blanks turns the first filter into five patterns.
QStringList PictureFileDialog::patterns(const QString& filter) {
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const QString inside = filter.mid(open + 1).chopped(1);
    return inside.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
}

QFileDialog* PictureFileDialog::create(QWidget* parent) {
    // Qt's own dialog, which has room for the preview.
    auto* dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(Filters);

    // The filter texts list their patterns separated by "; ", which Qt would read as part of the
    // patterns; the model gets the clean patterns instead, matched without regard to case.
    if (auto* model = dialog->findChild<QFileSystemModel*>()) {
        const auto applyFilter = [model](const QString& filter) {
            // With the flag cleared, "*.jpg" also lists PHOTO.JPG.
            model->setFilter(model->filter() & ~QDir::CaseSensitive);
            model->setNameFilters(patterns(filter));
        };
        QObject::connect(dialog, &QFileDialog::filterSelected, model, applyFilter);
        // filterSelected comes only when the user picks a filter, so the first one is applied by
        // hand.
        applyFilter(Filters.first());
    }

    auto* preview = new QLabel(dialog);
    // Leaves 4 pixels on each side of a full-size preview, frame included.
    preview->setFixedSize(PreviewSize + 8, PreviewSize + 8);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(preview, 1, grid->columnCount(), 1, 1);
    // Decoding runs within the signal, at each change of selection. A path that gives no picture
    // yields a null pixmap, which empties the label.
    QObject::connect(dialog, &QFileDialog::currentChanged, preview,
                     [preview](const QString& path) { preview->setPixmap(previewOf(path)); });
    closeCompletionWithDialog(*dialog);
    return dialog;
}

// Connected to finished, which comes whether the dialog is accepted or rejected. The line edits
// are looked up at that moment, and those without a completer are passed over.
void PictureFileDialog::closeCompletionWithDialog(QFileDialog& dialog) {
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&dialog] {
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
            if (QCompleter* completer = edit->completer(); completer && completer->popup())
                completer->popup()->hide();
    });
}
