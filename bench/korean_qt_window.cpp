// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for start-up: a plain Qt window of the main window's size that shows Korean text
// in the kinds of common controls the main window has (push, radio and check buttons, labels, an
// editable and a plain drop-down list, a slider), with the program's font setup (Arial at 11
// pixels, drawn in Liberation Sans and NanumGothic), shown the same way.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("NanumGothic")});
    QWidget window;
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    window.setFont(font);
    window.setWindowTitle(QStringLiteral("제목 없음.bmp (400×220)"));
    window.setFixedSize(564, 309);

    auto* grid = new QGridLayout(&window);
    const char* const buttons[] = {"비트맵 저장 (B)", "JPG 저장 (J)", "끝내기 (X)", "열기 (O)",
                                   "새로 (N)"};
    const char* const tools[] = {"선", "타원", "사각형", "색 사각형", "색 채우기 (전체)"};
    const char* const effects[] = {"색 반전", "좌우 대칭", "상하 대칭", "그림판 기준", "동작 (S)"};
    const char* const labels[] = {"기본 색", "사용자 지정 색", "제목 없음.bmp", "열기",
                                  "비트맵 저장"};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(new QPushButton(QString::fromUtf8(buttons[row])), row, 0);
        grid->addWidget(new QRadioButton(QString::fromUtf8(tools[row])), row, 1);
        grid->addWidget(new QCheckBox(QString::fromUtf8(effects[row])), row, 2);
        grid->addWidget(new QLabel(QString::fromUtf8(labels[row])), row, 3);
    }
    auto* widths = new QComboBox;
    widths->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    widths->setEditable(true);
    grid->addWidget(widths, 5, 0);
    auto* styles = new QComboBox;
    styles->addItems({QStringLiteral("──────────"), QStringLiteral("───  없음 ───")});
    grid->addWidget(styles, 5, 1);
    grid->addWidget(new QSlider(Qt::Horizontal), 5, 2, 1, 2);
    window.show();
    return app.exec();
}
