// The main window's layouts: the mode command cycles the width, the file-list command the height.
#include "app/TQuilloMainForm.h"

#include "app/QuilloApplication.h"
#include "magnifier/Magnifier.h"
#include "widgets/DataGrid.h"
#include "widgets/FlatImageButton.h"
#include "widgets/ImageStrip.h"

#include <QApplication>
#include <QPushButton>

namespace {

struct Layout {
    QString caption;
    QColor captionColor; // invalid: the system's window-text colour
    int clientWidth;
    QString zoomCaption;
    bool magnifierOn;
};

// Indexed by the new tag: 0 minimum, 1 basic, 2 expanded. The widths are the client widths of
// the outer widths 413, 570 and 732 with a 3-pixel frame: whatever frame the window manager
// draws, each layout shows exactly its controls.
const Layout& layoutFor(int tag) {
    static const Layout layouts[3] = {
        {QStringLiteral("최소 (M)"), QColor(), 407, QStringLiteral("시작 (S)"), false},
        {QStringLiteral("기본 (M)"), QColor(0, 0, 255), 564, QStringLiteral("정지 (S)"), false},
        {QStringLiteral("확대 (M)"), QColor(255, 0, 255), 726, QStringLiteral("동작 (S)"), true},
    };
    return layouts[tag];
}

constexpr int FileListHeight = 119;
constexpr int FileListThreshold = 400;
// The outer width less the client width with the 3-pixel frame, and the file column's share.
constexpr int FileColumnMargin = 230 - 6;

} // namespace

void TQuilloMainForm::connectLayoutControls() {
    connect(ModeButton, &QPushButton::clicked, this,
            QuilloApplication::guarded([this] { ModeButtonClick(); }));
    connect(FilesButton, &FlatImageButton::clicked, this,
            QuilloApplication::guarded([this] { FilesButtonClick(); }));
}

void TQuilloMainForm::ModeButtonClick() {
    const int tag = ModeButton->property("tag").toInt();
    // Any other tag counts as the expanded layout, which the cycle leaves for the minimum one.
    const int next = tag == 0 ? 1 : tag == 1 ? 2 : 0;
    const Layout& layout = layoutFor(next);

    ModeButton->setText(layout.caption);
    ModeButton->setProperty("tag", next);
    QPalette palette = ModeButton->palette();
    palette.setColor(QPalette::ButtonText,
                     layout.captionColor.isValid()
                         ? layout.captionColor
                         : QApplication::palette().color(QPalette::WindowText));
    ModeButton->setPalette(palette);
    // The left edge and the height stay; the window grows or shrinks on its right.
    setFixedSize(layout.clientWidth, height());
    ZoomButton->setText(layout.zoomCaption);
    Zoom->setActive(layout.magnifierOn);
    if (layout.magnifierOn)
        NudgeMagnifier();

    FilesDBUltimGrid->resize(layout.clientWidth, FilesDBUltimGrid->height());
    FilesDBUltimGrid->setColumnWidth(0, layout.clientWidth - FileColumnMargin);
}

void TQuilloMainForm::FilesButtonClick() {
    // Heights are the window's: BaseFormHeight was taken at creation, the threshold applies to
    // the outer height, frame and title bar included.
    const int frameExtra = frameGeometry().height() - height();
    if (height() + frameExtra <= FileListThreshold) {
        setFixedSize(width(), BaseFormHeight + FileListHeight);
        FilesButton->setImage(ImageStrip::image(11));
        FilesDBUltimGrid->setFocus(Qt::OtherFocusReason);
    } else {
        setFixedSize(width(), BaseFormHeight);
        FilesButton->setImage(ImageStrip::image(10));
        MainPanel->setFocus(Qt::OtherFocusReason);
    }
}
