// SPDX-License-Identifier: GPL-3.0-or-later
// Draws all of Quillo's artwork and writes it as PNG files, and the icon also as SVG, below the
// resources folder given as the only argument. Run through make_artwork.sh; the output is
// committed.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgGenerator>
#include <QTextStream>

#include <array>
#include <cmath>
#include <cstdio>

namespace {

QImage blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor(qRound(a.red() + (b.red() - a.red()) * t),
                  qRound(a.green() + (b.green() - a.green()) * t),
                  qRound(a.blue() + (b.blue() - a.blue()) * t));
}

bool save(const QImage& img, const QString& dir, const QString& name, const char* format = "PNG") {
    const QString path = dir + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path, format, format == QByteArrayView("JPG") ? 90 : -1)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(name), img.width(), img.height());
    return true;
}

// --- the strip ---------------------------------------------------------------------------------

// One spinner frame: eight plus-shaped dots, the darkest at compass point `lead` (0 = top,
// counting clockwise), the ones trailing it counter-clockwise paler and paler.
void drawSpinner(QPainter& p, int lead) {
    static constexpr std::array<QPoint, 8> centres = {QPoint(7, 2),   QPoint(11, 4), QPoint(13, 8),
                                                      QPoint(11, 12), QPoint(7, 14), QPoint(3, 12),
                                                      QPoint(1, 8),   QPoint(3, 4)};
    const QColor darkest(0, 110, 30);
    const QColor palest(232, 246, 234);
    for (int k = 0; k < 8; ++k) {
        const int age = (lead - k + 8) % 8;
        const QColor c = mix(darkest, palest, age / 7.0);
        const QPoint m = centres[size_t(k)];
        p.fillRect(m.x() - 1, m.y(), 3, 1, c);
        p.fillRect(m.x(), m.y() - 1, 1, 3, c);
    }
}

void photoFrame(QPainter& p) {
    p.setPen(QColor(70, 70, 70));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 1, 15, 13);
}

// Lake between wooded shores under a pale sky.
void drawLake(QPainter& p) {
    QLinearGradient sky(0, 2, 0, 7);
    sky.setColorAt(0, QColor(120, 170, 230));
    sky.setColorAt(1, QColor(210, 230, 250));
    p.fillRect(1, 2, 14, 6, sky);
    p.fillRect(1, 6, 14, 2, QColor(110, 140, 120)); // far hills
    QLinearGradient water(0, 8, 0, 14);
    water.setColorAt(0, QColor(70, 130, 190));
    water.setColorAt(1, QColor(30, 80, 150));
    p.fillRect(1, 8, 14, 6, water);
    p.fillRect(5, 10, 4, 1, QColor(150, 200, 240)); // glints
    p.fillRect(8, 12, 3, 1, QColor(130, 185, 235));
    const QColor tree(25, 90, 35), dark(15, 60, 25), trunk(90, 60, 30);
    // conifers on the left shore
    for (const auto& [x, top] : {std::pair{2, 3}, std::pair{4, 5}}) {
        for (int y = top; y < 10; ++y) {
            const int half = (y - top) / 2;
            p.fillRect(x - half, y, 2 * half + 1, 1, y % 2 ? tree : dark);
        }
        p.fillRect(x, 10, 1, 1, trunk);
    }
    // a broad tree on the right shore
    p.setPen(Qt::NoPen);
    p.setBrush(tree);
    p.drawEllipse(10, 3, 5, 6);
    p.fillRect(12, 9, 1, 2, trunk);
    p.fillRect(9, 10, 6, 1, QColor(60, 110, 50)); // shore
    p.fillRect(1, 10, 5, 1, QColor(60, 110, 50));
    photoFrame(p);
}

// Blue sky with a cloud over a green field.
void drawField(QPainter& p) {
    QLinearGradient sky(0, 2, 0, 9);
    sky.setColorAt(0, QColor(30, 100, 220));
    sky.setColorAt(1, QColor(140, 195, 250));
    p.fillRect(1, 2, 14, 7, sky);
    p.fillRect(3, 4, 4, 1, QColor(250, 250, 255));
    p.fillRect(2, 5, 7, 1, QColor(235, 242, 252));
    p.fillRect(10, 3, 3, 1, QColor(225, 236, 250));
    QLinearGradient field(0, 9, 0, 14);
    field.setColorAt(0, QColor(120, 200, 60));
    field.setColorAt(1, QColor(40, 130, 30));
    p.fillRect(1, 9, 14, 5, field);
    p.fillRect(1, 9, 14, 1, QColor(150, 215, 80)); // horizon
    p.setPen(QColor(170, 225, 100));
    p.drawLine(3, 12, 6, 11);
    p.drawLine(9, 13, 13, 11);
    photoFrame(p);
}

// A small window: title bar, white client, and a panel along the bottom in `panel`'s colours.
void drawWindow(QPainter& p, const QColor& panelLight, const QColor& panelDark) {
    p.fillRect(1, 2, 14, 12, QColor(255, 255, 255));
    QLinearGradient title(1, 0, 15, 0);
    title.setColorAt(0, QColor(40, 80, 170));
    title.setColorAt(1, QColor(120, 160, 230));
    p.fillRect(1, 2, 14, 2, title);
    QLinearGradient panel(0, 10, 0, 13);
    panel.setColorAt(0, panelLight);
    panel.setColorAt(1, panelDark);
    p.fillRect(2, 10, 12, 3, panel);
    p.setPen(QColor(60, 60, 70));
    p.setBrush(Qt::NoBrush);
    p.drawRect(1, 2, 13, 11);
}

// The program's mark: a sheet with a stroke of paint and a brush, on a blue tile. Drawn in a
// 256-unit box and scaled; small sizes drop the details that would only blur.
void drawMark(QPainter& p, int size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size / 256.0;
    p.scale(s, s);
    const bool tiny = size <= 16;
    const bool small = size <= 32;

    // tile: blue at the rim to aqua in the middle, like the window's background
    const QRectF tile = tiny ? QRectF(0, 8, 256, 240) : QRectF(8, 8, 240, 240);
    QRadialGradient bg(128, 112, 190);
    bg.setColorAt(0, QColor(90, 230, 255));
    bg.setColorAt(1, QColor(0, 60, 210));
    p.setPen(QPen(QColor(0, 35, 130), small ? 16 : 6));
    p.setBrush(bg);
    p.drawRoundedRect(tile.adjusted(4, 4, -4, -4), 44, 44);

    // sheet
    const QRectF sheet(48, 52, 136, 152);
    if (!tiny) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 20, 80, 90));
        p.drawRect(sheet.translated(8, 8));
    }
    p.setPen(QPen(QColor(70, 90, 120), small ? 10 : 4));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(sheet);

    // a wave of paint across the sheet
    QPainterPath wave;
    wave.moveTo(72, 168);
    wave.cubicTo(96, 112, 124, 200, 150, 140);
    QPen paint(QColor(235, 40, 60), tiny ? 36 : (small ? 28 : 22), Qt::SolidLine, Qt::RoundCap);
    p.setPen(paint);
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
    if (!small) {
        QPainterPath wave2;
        wave2.moveTo(78, 96);
        wave2.cubicTo(100, 74, 116, 112, 140, 90);
        p.setPen(QPen(QColor(250, 190, 20), 16, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(wave2);
    }

    // the brush, from the top right down to the wave's end
    p.translate(150, 140);
    p.rotate(-45);
    // handle
    const double handleW = tiny ? 30 : 22;
    QLinearGradient wood(0, -handleW / 2, 0, handleW / 2);
    wood.setColorAt(0, QColor(240, 190, 110));
    wood.setColorAt(1, QColor(170, 100, 40));
    p.setPen(QPen(QColor(90, 50, 20), small ? 8 : 3));
    p.setBrush(wood);
    p.drawRoundedRect(QRectF(56, -handleW / 2, 68, handleW), handleW / 2, handleW / 2);
    // ferrule
    QLinearGradient metal(0, -16, 0, 16);
    metal.setColorAt(0, QColor(235, 235, 240));
    metal.setColorAt(1, QColor(130, 135, 150));
    p.setBrush(metal);
    p.setPen(QPen(QColor(70, 70, 80), small ? 8 : 3));
    p.drawRect(QRectF(26, -15, 32, 30));
    // bristles, dipped in the wave's paint
    QPainterPath tip;
    tip.moveTo(28, -14);
    tip.cubicTo(10, -14, 2, -6, -4, 0);
    tip.cubicTo(2, 6, 10, 14, 28, 14);
    tip.closeSubpath();
    p.setBrush(QColor(200, 30, 50));
    p.setPen(QPen(QColor(110, 10, 25), small ? 6 : 3));
    p.drawPath(tip);
    p.restore();
}

// A grey cross.
void drawCross(QPainter& p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(112, 112, 112), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    p.restore();
}

QImage strip() {
    QImage img = blank(14 * 16, 16);
    QPainter p(&img);
    for (int i = 0; i < 14; ++i) {
        p.save();
        p.translate(i * 16, 0);
        p.setClipRect(0, 0, 16, 16);
        if (i < 8)
            drawSpinner(p, i);
        else if (i == 8)
            drawLake(p);
        else if (i == 9)
            drawField(p);
        else if (i == 10)
            drawWindow(p, QColor(200, 200, 200), QColor(150, 150, 150));
        else if (i == 11)
            drawWindow(p, QColor(90, 150, 250), QColor(20, 70, 200));
        else if (i == 12)
            drawMark(p, 16);
        else
            drawCross(p);
        p.restore();
    }
    return img;
}

// --- the edge sliders ----------------------------------------------------------------------------

// A groove of light greys across its thickness of 3.
QImage ruler(Qt::Orientation o) {
    const std::array<QColor, 3> rows = {QColor(196, 196, 196), QColor(222, 222, 222),
                                        QColor(244, 244, 244)};
    QImage img = o == Qt::Horizontal ? blank(126, 3) : blank(3, 126);
    QPainter p(&img);
    for (int k = 0; k < 3; ++k) {
        if (o == Qt::Horizontal)
            p.fillRect(0, k, 126, 1, rows[size_t(k)]);
        else
            p.fillRect(k, 0, 1, 126, rows[size_t(k)]);
    }
    return img;
}

// One knob of length 22 along the track; the pressed one is darker and bluer.
void drawKnob(QPainter& p, const QRect& r, Qt::Orientation o, bool pressed) {
    const QColor light = pressed ? QColor(120, 160, 230) : QColor(250, 250, 252);
    const QColor dark = pressed ? QColor(40, 80, 170) : QColor(170, 176, 190);
    QLinearGradient g = o == Qt::Horizontal ? QLinearGradient(0, r.top(), 0, r.bottom())
                                            : QLinearGradient(r.left(), 0, r.right(), 0);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.fillRect(r, g);
    p.setPen(pressed ? QColor(20, 40, 110) : QColor(95, 100, 115));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // grip lines across the middle of a horizontal knob
    if (o == Qt::Horizontal) {
        const int mid = r.left() + r.width() / 2;
        for (int dx : {-3, 0, 3})
            p.drawLine(mid + dx, r.top() + 2, mid + dx, r.bottom() - 2);
    }
}

QImage knob(Qt::Orientation o) {
    if (o == Qt::Horizontal) {
        // 45 wide: normal knob in columns 0-21, pressed in 23-44
        QImage img = blank(45, 8);
        QPainter p(&img);
        drawKnob(p, QRect(0, 0, 22, 8), o, false);
        drawKnob(p, QRect(23, 0, 22, 8), o, true);
        return img;
    }
    QImage img = blank(8, 22);
    QPainter p(&img);
    drawKnob(p, QRect(0, 0, 4, 22), o, false);
    drawKnob(p, QRect(4, 0, 4, 22), o, true);
    return img;
}

// --- the help glyph ------------------------------------------------------------------------------

QImage helpGlyph() {
    QImage img = blank(12, 12);
    QPainter p(&img);
    QLinearGradient g(0, 0, 12, 12);
    g.setColorAt(0, QColor(170, 210, 255));
    g.setColorAt(0.5, QColor(50, 120, 230));
    g.setColorAt(1, QColor(10, 40, 150));
    p.fillRect(0, 0, 12, 12, g);
    p.setPen(QColor(0, 30, 110));
    p.drawRect(0, 0, 11, 11);
    p.setPen(QColor(215, 235, 255));
    p.drawLine(1, 1, 9, 1);
    p.drawLine(1, 1, 1, 9);
    return img;
}

// --- the About picture ---------------------------------------------------------------------------

// A blue-black ground crossed by bright blue arcs, with a small globe up to the right.
QImage aboutPicture() {
    QImage img(178, 182, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient ground(QPointF(60, 120), 170);
    ground.setColorAt(0, QColor(10, 24, 70));
    ground.setColorAt(1, QColor(0, 2, 12));
    p.fillRect(img.rect(), ground);

    // sweeping arcs, brighter towards the middle of the fan
    for (int k = 0; k < 7; ++k) {
        const double r = 70 + k * 22;
        const QColor c = mix(QColor(40, 90, 255), QColor(150, 210, 255), k % 3 / 2.0);
        p.setPen(QPen(c, 1.2 + (k % 2) * 1.3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(-r + 10, 190 - r, 2 * r, 2 * r), (10 + k * 3) * 16, (60 - k * 4) * 16);
    }
    p.setPen(QPen(QColor(90, 170, 255, 150), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(-120, 40, 300, 300), 35 * 16, 50 * 16);

    // the globe
    const QPointF c(138, 40);
    const double radius = 22;
    QRadialGradient sea(c - QPointF(7, 8), radius * 1.4);
    sea.setColorAt(0, QColor(120, 200, 255));
    sea.setColorAt(0.6, QColor(20, 90, 210));
    sea.setColorAt(1, QColor(5, 25, 90));
    p.setPen(QPen(QColor(170, 220, 255), 1.2));
    p.setBrush(sea);
    p.drawEllipse(c, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(190, 230, 255, 160), 0.8));
    for (double w : {0.35, 0.7})
        p.drawEllipse(c, radius * w, radius); // meridians
    p.drawLine(c - QPointF(radius, 0), c + QPointF(radius, 0));
    for (double dy : {-11.0, 11.0}) {
        const double half = std::sqrt(radius * radius - dy * dy);
        p.drawLine(QPointF(c.x() - half, c.y() + dy), QPointF(c.x() + half, c.y() + dy));
    }
    // a few stars
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 225, 255));
    for (const QPointF& s : {QPointF(20, 18), QPointF(74, 10), QPointF(96, 52), QPointF(30, 64),
                             QPointF(168, 96), QPointF(112, 88)})
        p.drawEllipse(s, 0.9, 0.9);
    return img;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork RESOURCES_DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    bool ok = save(strip(), dir, "images/strip.png");
    ok &= save(ruler(Qt::Horizontal), dir, "images/ruler-horizontal.png");
    ok &= save(ruler(Qt::Vertical), dir, "images/ruler-vertical.png");
    ok &= save(knob(Qt::Horizontal), dir, "images/knob-horizontal.png");
    ok &= save(knob(Qt::Vertical), dir, "images/knob-vertical.png");
    ok &= save(helpGlyph(), dir, "images/help.png");
    ok &= save(aboutPicture(), dir, "images/about.jpg", "JPG");
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QImage icon = blank(size, size);
        QPainter p(&icon);
        drawMark(p, size);
        p.end();
        ok &= save(icon, dir, QStringLiteral("icons/quillo-%1.png").arg(size));
    }
    // The scalable icon: the same drawing as the largest PNG, as vectors.
    QSvgGenerator svg;
    svg.setFileName(dir + QStringLiteral("/icons/quillo.svg"));
    svg.setSize(QSize(256, 256));
    svg.setViewBox(QRect(0, 0, 256, 256));
    svg.setTitle(QStringLiteral("Quillo"));
    svg.setDescription(QStringLiteral("A brush painting a wave on a sheet"));
    QPainter painter;
    ok &= painter.begin(&svg);
    drawMark(painter, 256);
    ok &= painter.end();
    return ok ? 0 : 1;
}
