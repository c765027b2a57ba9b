// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PictureFileDialog.h"

#include "app/PicturePreview.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// Builds the open dialog for pictures and wires three paths through it. A chosen filter is turned
// into clean patterns for the file model, a changed selection goes to the preview, and the
// dialog's finish hides open completion lists. The helpers made along the way hang off the dialog
// through their QObject parents, so they are destroyed with it.
const QStringList Filters = {QStringLiteral("이미지 (*.bmp; *.emf; *.ico; *.jpg; *.wmf)"),
                             QStringLiteral("비트맵 (*.bmp)"),
                             QStringLiteral("EMF (*.emf)"),
                             QStringLiteral("ICO (*.ico)"),
                             QStringLiteral("JPG (*.jpg)"),
                             QStringLiteral("WMF (*.wmf)"),
                             QStringLiteral("모든 파일 (*.*)")};

constexpr int PreviewSize = 160;

// Previews the file the dialog starts on when it shows: the view reports no change for it.
class StartingFilePreview : public QObject {
public:
    StartingFilePreview(QFileDialog& dialog, PicturePreview& preview)
        : QObject(&dialog), m_dialog(dialog), m_preview(preview) {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // With nothing selected, value(0) yields an empty path, which clears the label.
        if (watched == &m_dialog && event->type() == QEvent::Show)
            m_preview.request(m_dialog.selectedFiles().value(0));
        // The event is only observed; returning true would keep the dialog from handling its own
        // show.
        return false;
    }

private:
    QFileDialog& m_dialog;
    PicturePreview& m_preview;
};

} // namespace

// The entry must end in its closing bracket, because the last character is dropped unseen. For
// "JPG (*.jpg)" the bracket opens at 4, mid(5) gives "*.jpg)" and chopping leaves "*.jpg".
QStringList PictureFileDialog::patterns(const QString& filter) {
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const QString inside = filter.mid(open + 1).chopped(1);
    return inside.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
}

QFileDialog* PictureFileDialog::create(QWidget* parent) {
    // Qt's own dialog, which has room for the preview.
    auto* dialog = new QFileDialog(parent);
    // Must precede the model and layout lookups below, which need the widgets of Qt's own dialog.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(Filters);

    // The filter texts list their patterns separated by "; ", which Qt would read as part of the
    // patterns; the model gets the clean patterns instead, matched without regard to case.
    if (auto* model = dialog->findChild<QFileSystemModel*>()) {
        const auto applyFilter = [model](const QString& filter) {
            model->setFilter(model->filter() & ~QDir::CaseSensitive);
            model->setNameFilters(patterns(filter));
        };
        QObject::connect(dialog, &QFileDialog::filterSelected, model, applyFilter);
        // filterSelected reports only the user's choices, so the entry the dialog starts on is
        // applied by hand.
        applyFilter(Filters.first());
    }

    auto* preview = new QLabel(dialog);
    // 168 pixels square: a 160-pixel picture plus 4 on each side for the frame.
    preview->setFixedSize(PreviewSize + 8, PreviewSize + 8);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // columnCount() is one past the last column, so the preview gets a new column on the right.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(preview, 1, grid->columnCount(), 1, 1);
    preview->setObjectName(QStringLiteral("previewLabel"));
    auto* previews = new PicturePreview(*preview, QSize(PreviewSize, PreviewSize));
    previews->setObjectName(QStringLiteral("picturePreview"));
    QObject::connect(dialog, &QFileDialog::currentChanged, previews, &PicturePreview::request);
    new StartingFilePreview(*dialog, *previews);
    closeCompletionWithDialog(*dialog);
    return dialog;
}

// finished covers accepting and cancelling alike. The line edits are looked up at that moment, so
// ones added after this call count too.
void PictureFileDialog::closeCompletionWithDialog(QFileDialog& dialog) {
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&dialog] {
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
            if (QCompleter* completer = edit->completer(); completer && completer->popup())
                completer->popup()->hide();
    });
}
