// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader reads of the main window: every control's purpose in Korean, with its key
// where a tooltip tells it, and the drawn list items in words.
#include "app/MainWindow.h"

#include "app/KeyBindings.h"

#include "document/CanvasDocument.h"
#include "magnifier/AccessibleMagnifier.h"
#include "magnifier/Magnifier.h"
#include "tools/OverlayPen.h"
#include "view/AccessibleCanvas.h"
#include "view/CanvasOverlay.h"
#include "view/PictureView.h"
#include "widgets/AccessibleWidgets.h"
#include "widgets/ColorPanel.h"
#include "widgets/DataGrid.h"
#include "widgets/FlatImageButton.h"
#include "widgets/ImageSlider.h"
#include "widgets/Led.h"
#include "widgets/SizeHandle.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <utility>

namespace {

// A drop-down list's purpose names the list, its open item list and, when it is editable, the
// field the user types into.
void nameList(QComboBox* box, const QString& name, const QString& key) {
    // The name says what the list is for and the description carries only its key, so a reader can
    // announce the two separately.
    box->setAccessibleName(name);
    box->setAccessibleDescription(key);
    // The popup is a widget of its own and needs its own name; the suffix tells it from the closed
    // box, so "선 굵기" becomes "선 굵기 목록".
    box->view()->setAccessibleName(name + QStringLiteral(" 목록"));
    // A box that is not editable has no line edit: lineEdit() returns null there.
    if (box->isEditable())
        box->lineEdit()->setAccessibleName(name);
}

// Items drawn as line or pattern samples read as these words; `words` follows the item order.
template <size_t N> void nameItems(QComboBox* box, const std::pair<int, const char*> (&words)[N]) {
    // Each pair carries its own row number, so the order of the pairs does not matter, but the row
    // must already exist: setItemData() ignores an index outside the list. Only the accessible
    // text role is written, which leaves the item's other data as it was.
    for (const auto& [index, text] : words)
        box->setItemData(index, QString::fromUtf8(text), Qt::AccessibleTextRole);
}

// Items that are bare numbers read with their unit, "1 픽셀"; the items show the numbers alone.
void nameNumberItems(QComboBox* box, const QString& unit) {
    for (int i = 0; i < box->count(); ++i)
        box->setItemData(i, box->itemText(i) + QLatin1Char(' ') + unit, Qt::AccessibleTextRole);
}

} // namespace

void MainWindow::installAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleWidget);
        QAccessible::installFactory(accessibleCanvas);
        QAccessible::installFactory(accessibleMagnifier);
        return true;
    }();
    Q_UNUSED(installed);
}

void MainWindow::describeForScreenReaders() {
    const auto key = [](const QAction* command) { return KeyBindings::shortcutText(command); };

    m_helpButton->setAccessibleName(QStringLiteral("도움말"));
    m_helpButton->setAccessibleDescription(
        QStringLiteral("실행 취소: %1, 복사: %2, 붙여넣기: %3")
            .arg(key(m_commands.restore), key(m_commands.copy), key(m_commands.paste)));
    m_fileListButton->setAccessibleName(QStringLiteral("열기(저장)파일 목록"));
    m_fileListButton->setAccessibleDescription(key(m_commands.fileList));
    m_aboutButton->setAccessibleName(QStringLiteral("프로그램 정보"));
    m_aboutButton->setAccessibleDescription(key(m_commands.about));
    m_openBasisLed->setAccessibleName(QStringLiteral("그림판 기준"));
    m_openBasisLed->setAccessibleDescription(QStringLiteral("꺼지면 이미지 기준, ") +
                                             key(m_commands.openBasis));

    // The panel holds the keyboard focus for the canvas; the overlay is the picture drawn on it.
    m_canvasPanel->setAccessibleName(QStringLiteral("그림판"));
    m_overlay->setAccessibleName(QStringLiteral("그림"));
    const auto describeCanvasSize = [this](const QSize& size) {
        m_canvasPanel->setAccessibleDescription(canvasSizeText(size.width(), size.height()));
    };
    describeCanvasSize(m_canvasPanel->size());
    connect(m_document, &CanvasDocument::canvasSizeChanged, this, describeCanvasSize);

    m_brightnessSlider->setAccessibleName(QStringLiteral("밝기"));
    m_brightnessSlider->setAccessibleDescription(key(m_commands.brightnessSlider));
    m_widthSlider->setAccessibleName(QStringLiteral("넓이"));
    m_widthSlider->setAccessibleDescription(QStringLiteral("그림판 넓이, 픽셀"));
    m_heightSlider->setAccessibleName(QStringLiteral("높이"));
    m_heightSlider->setAccessibleDescription(QStringLiteral("그림판 높이, 픽셀"));
    m_sizeHandle->setAccessibleName(QStringLiteral("크기 조절 손잡이"));
    m_sizeHandle->setAccessibleDescription(
        QStringLiteral("끌거나 화살표 키로 그림판 크기를 바꿉니다"));

    m_colorPanel->setAccessibleName(QStringLiteral("색"));
    m_colorPanel->setAccessibleDescription(QStringLiteral("선과 채우기의 색"));
    m_magnifier->setAccessibleName(QStringLiteral("화면 돋보기"));
    // The list's choice is the magnifier's percentage (MainWindowMagnifier.cpp).
    const auto describeMagnifier = [this] {
        m_magnifier->setAccessibleDescription(
            magnifierDescription(m_zoomBox->currentText().toInt()));
    };
    describeMagnifier();
    connect(m_zoomBox, &QComboBox::activated, this, describeMagnifier);
    m_fileListView->setAccessibleName(QStringLiteral("열기(저장)파일 목록"));

    nameList(m_penWidthBox, QStringLiteral("선 굵기"), key(m_commands.penWidthBox));
    nameList(m_penStyleBox, QStringLiteral("선 종류"), key(m_commands.penStyleList));
    nameList(m_brushPatternBox, QStringLiteral("배경 종류"), key(m_commands.brushPatternList));
    nameList(m_zoomBox, QStringLiteral("확대 비율(％)"), key(m_commands.zoomList));
    nameNumberItems(m_penWidthBox, QStringLiteral("픽셀"));
    nameNumberItems(m_zoomBox, QStringLiteral("퍼센트"));
    using Pen = OverlayPen;
    nameItems(m_penStyleBox, {{Pen::Solid, "실선"},
                              {Pen::Dash, "파선"},
                              {Pen::Dot, "점선"},
                              {Pen::DashDot, "일점 쇄선"},
                              {Pen::DashDotDot, "이점 쇄선"},
                              {Pen::NoPen, "선 없음"},
                              {Pen::InsideFrame, "안쪽 실선"}});
    nameItems(m_brushPatternBox, {{Pen::SolidBrush, "단색"},
                                  {Pen::Hollow, "빈 배경"},
                                  {Pen::Horizontal, "가로 빗금"},
                                  {Pen::Vertical, "세로 빗금"},
                                  {Pen::FallingDiagonal, "내림 대각선 빗금"},
                                  {Pen::RisingDiagonal, "오름 대각선 빗금"},
                                  {Pen::Cross, "격자 빗금"},
                                  {Pen::DiagonalCross, "대각선 격자 빗금"}});
}
