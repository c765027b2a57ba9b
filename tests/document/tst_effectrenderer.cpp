// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/EffectRenderer.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>

namespace {

// Brightness 0 through 200 in the steps that matter: black, the truncated offsets, unchanged,
// white.
const int kBrightnesses[] = {0, 50, 99, 100, 101, 200};

// The source layouts makePicture can build. Argb32 and Argb32Premultiplied mix clear, partly
// transparent and opaque pixels; Argb32LastRowClear has a single clear pixel. A kind travels
// through the test table as an int and is cast back in matchesSequentialEffects.
enum class Kind { Rgb32, Argb32, Argb32LastRowClear, Argb32Premultiplied, Rgb888, Indexed8 };

// A random picture. Partly transparent pixels have colour bytes of 0 or 255 only, so that "over
// white" has one exact answer whatever the rounding of the compositing.
QImage makePicture(Kind kind, int width, int height) {
    // Seeding from the size makes the picture repeatable: 37 × 5 seeds with 37005 on each run, so
    // a reported pixel can be looked for again, and the capped child processes draw from the same
    // seeds.
    QRandomGenerator random(width * 1000 + height);
    const auto byte = [&] { return int(random.bounded(256)); };
    if (kind == Kind::Indexed8) {
        QImage image(width, height, QImage::Format_Indexed8);
        QList<QRgb> palette;
        // Seven colours, and the pixels below draw their index from 0 to 6, so no pixel points
        // outside the table.
        for (int i = 0; i < 7; ++i)
            palette.append(qRgb(byte(), byte(), byte()));
        image.setColorTable(palette);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, random.bounded(7));
        return image;
    }
    // The other kinds start as ARGB32, which is not premultiplied, so setPixel stores colour and
    // alpha as given; the conversion to the wanted format comes last.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            QRgb p = qRgb(byte(), byte(), byte());
            if (kind == Kind::Argb32 || kind == Kind::Argb32Premultiplied) {
                // About a third of the pixels each: clear, partly transparent, and, for the value
                // 2 that has no case, the opaque colour drawn above.
                switch (random.bounded(3)) {
                case 0:
                    // Random colour under alpha 0: over white it has to vanish entirely, so a
                    // renderer that lets these bytes through shows up.
                    p = qRgba(byte(), byte(), byte(), 0);
                    break;
                case 1:
                    // The top bit of a random byte picks 0 or 255. Over white, 255 stays 255 at
                    // any alpha, and 0 becomes 255 - alpha: alpha 100 gives 155, with nothing to
                    // round.
                    p = qRgba(byte() & 0x80 ? 255 : 0, byte() & 0x80 ? 255 : 0,
                              byte() & 0x80 ? 255 : 0, byte());
                    break;
                }
            }
            image.setPixel(x, y, p);
        }
    }
    switch (kind) {
    case Kind::Rgb32:
        return image.convertToFormat(QImage::Format_RGB32);
    case Kind::Rgb888:
        return image.convertToFormat(QImage::Format_RGB888);
    case Kind::Argb32Premultiplied:
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    case Kind::Argb32LastRowClear:
        // Opaque but for the very last pixel: the whole picture has to be looked at.
        image.setPixel(width - 1, height - 1, qRgba(0, 0, 0, 0));
        return image;
    default:
        return image;
    }
}

// The effects exactly as described: over white, then brightness, flip, invert and mirror, each
// over the whole picture in turn.
QImage referenceRender(const QImage& source, const EffectSettings& s) {
    // The slow, plain counterpart of the renderer: one pass per effect, so that each step can be
    // checked by eye. Keep it independent of EffectRenderer, or a shared mistake would go unseen.
    const int w = source.width();
    const int h = source.height();
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // pixelColor also looks up palette entries and undoes premultiplication, so one
            // formula serves all source kinds.
            const QRgb p = source.pixelColor(x, y).rgba(); // not premultiplied
            const int a = qAlpha(p);
            const int rgb[3] = {qRed(p), qGreen(p), qBlue(p)};
            // Blends with white; the 127 rounds to nearest instead of down. An opaque byte comes
            // out unchanged: 200 gives (200 * 255 + 127) / 255 = 200.
            for (int i = 0; i < 3; ++i)
                row[3 * x + i] = uchar((rgb[i] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    // Integer division cuts toward zero, in both directions: 50 gives -12750 / 100 = -127, 99
    // gives -2 and 101 gives 2. Rounding down would make 99 a -3.
    const int d = ((s.brightness - 100) * 255) / 100;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i)
            image.scanLine(y)[i] = uchar(std::clamp(image.scanLine(y)[i] + d, 0, 255));
    // Stops at the middle, since going on would swap the rows back: with 4 rows, 0 trades with 3
    // and 1 with 2.
    if (s.flipped)
        for (int y = 0; y <= (h - 1) / 2; ++y)
            std::swap_ranges(image.scanLine(y), image.scanLine(y) + 3 * w,
                             image.scanLine(h - 1 - y));
    // Has to follow the brightness step, because clamping makes the order matter: at brightness 50
    // a byte 0 stays 0 and inverts to 255, while inverting first would give 255 - 127 = 128.
    if (s.inverted)
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < 3 * w; ++i)
                image.scanLine(y)[i] = uchar(255 - image.scanLine(y)[i]);
    // Swaps whole pixels of three bytes, so the channels keep their order within each pixel.
    if (s.mirrored)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x <= (w - 1) / 2; ++x)
                std::swap_ranges(image.scanLine(y) + 3 * x, image.scanLine(y) + 3 * x + 3,
                                 image.scanLine(y) + 3 * (w - 1 - x));
    return image;
}

// Empty when equal; otherwise where the first difference is.
QString difference(const QImage& actual, const QImage& expected) {
    // Compared first, because the pixel loop reads both images with the bounds of the actual one,
    // and because pixel() hides a difference in format.
    if (actual.format() != expected.format() || actual.size() != expected.size())
        return QStringLiteral("format %1 size %2x%3, expected format %4 size %5x%6")
            .arg(actual.format())
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.format())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16)
                    .arg(expected.pixel(x, y), 8, 16);
    return {};
}

// flags: 1 inverted, 2 mirrored, 4 flipped.
EffectSettings effects(int brightness, int flags) {
    // The initialiser goes by position: brightness, inverted, mirrored, flipped. So 6 means
    // mirrored and flipped. The bool() casts are needed, as braces refuse to narrow an int to
    // bool.
    return {brightness, bool(flags & 1), bool(flags & 2), bool(flags & 4)};
}

} // namespace

// Checks the renderer in two ways: against a table of hand-worked bytes, and against
// referenceRender over many formats, sizes and settings. The last test starts this same program
// again to repeat those checks on each instruction path.
class TestEffectRenderer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void brightnessAndInvert_data();
    void brightnessAndInvert();
    void matchesSequentialEffects_data();
    void matchesSequentialEffects();
    void flipAndMirrorTwiceRestore();
    void nullImageGivesNullImage();
    void narrowerInstructionsAgree_data();
    void narrowerInstructionsAgree();
};

// Each row gives the offset and the bytes it leads to, clamped before any inversion. At 50, 128
// becomes 1 and 127 stops at 0; at 101, 254 + 2 stops at 255; at 50 inverted, 200 becomes 73, then
// 182.
void TestEffectRenderer::brightnessAndInvert_data() {
    QTest::addColumn<int>("brightness");
    QTest::addColumn<bool>("inverted");
    QTest::addColumn<int>("offset");
    // What each of the bytes 0, 1, 2, 126, 127, 128, 200, 253, 254, 255 becomes.
    QTest::addColumn<QList<int>>("bytes");

    QTest::newRow("0 black") << 0 << false << -255 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("50") << 50 << false << -127 << QList<int>{0, 0, 0, 0, 0, 1, 73, 126, 127, 128};
    QTest::newRow("99") << 99 << false << -2
                        << QList<int>{0, 0, 0, 124, 125, 126, 198, 251, 252, 253};
    QTest::newRow("100") << 100 << false << 0
                         << QList<int>{0, 1, 2, 126, 127, 128, 200, 253, 254, 255};
    QTest::newRow("101") << 101 << false << 2
                         << QList<int>{2, 3, 4, 128, 129, 130, 202, 255, 255, 255};
    QTest::newRow("200 white") << 200 << false << 255
                               << QList<int>{255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    QTest::newRow("100 inverted") << 100 << true << 0
                                  << QList<int>{255, 254, 253, 129, 128, 127, 55, 2, 1, 0};
    QTest::newRow("50 inverted") << 50 << true << -127
                                 << QList<int>{255, 255, 255, 255, 255, 254, 182, 129, 128, 127};
    QTest::newRow("0 inverted white")
        << 0 << true << -255 << QList<int>{255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    QTest::newRow("200 inverted black")
        << 200 << true << 255 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
}

void TestEffectRenderer::brightnessAndInvert() {
    QFETCH(int, brightness);
    QFETCH(bool, inverted);
    QFETCH(int, offset);
    QFETCH(QList<int>, bytes);
    const QList<int> in{0, 1, 2, 126, 127, 128, 200, 253, 254, 255};

    // Checked apart from the pixels, so a wrong offset is told from an offset wrongly applied.
    QCOMPARE(EffectRenderer::brightnessOffset(brightness), offset);

    // Wide enough for whole blocks and a tail; each channel takes another byte of the list so
    // that swapped channels show.
    const int width = 37;
    // Channels start three entries apart and wrap around: pixel 0 takes entries 0, 3 and 6, that
    // is 0, 126 and 200. With 37 pixels and 10 entries, every channel meets every byte. The same
    // lookup in the expected list keeps both in step.
    const auto at = [&](const QList<int>& list, int x, int channel) {
        return list[(x + 3 * channel) % list.size()];
    };
    // Four-byte and three-byte sources must give the same bytes, and the result is RGB888 for
    // either.
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
        QImage source(width, 2, QImage::Format_RGB32);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < width; ++x)
                source.setPixel(x, y, qRgb(at(in, x, 0), at(in, x, 1), at(in, x, 2)));
        const QImage result =
            EffectRenderer::render(source.convertToFormat(format), {brightness, inverted});
        QCOMPARE(result.format(), QImage::Format_RGB888);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb p = result.pixel(x, y);
                QCOMPARE(qRed(p), at(bytes, x, 0));
                QCOMPARE(qGreen(p), at(bytes, x, 1));
                QCOMPARE(qBlue(p), at(bytes, x, 2));
            }
        }
    }
}

// Six kinds by seven sizes make 42 rows, and the test tries 48 settings on each.
void TestEffectRenderer::matchesSequentialEffects_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("size");

    const std::pair<Kind, const char*> kinds[] = {
        {Kind::Rgb32, "RGB32"},
        {Kind::Argb32, "ARGB32 transparent"},
        {Kind::Argb32LastRowClear, "ARGB32 last pixel clear"},
        {Kind::Argb32Premultiplied, "ARGB32 premultiplied"},
        {Kind::Rgb888, "RGB888"},
        {Kind::Indexed8, "Indexed8"},
    };
    // Odd sizes (a middle row and column); widths that fill the vector blocks (8, 16, 32 and 64
    // pixels) exactly or leave pixels over; single rows and columns.
    const QSize sizes[] = {{37, 5}, {16, 4}, {33, 2}, {75, 3}, {1, 1}, {1, 7}, {23, 1}};
    for (const auto& [kind, name] : kinds)
        for (const QSize& size : sizes)
            QTest::addRow("%s %dx%d", name, size.width(), size.height()) << int(kind) << size;
}

void TestEffectRenderer::matchesSequentialEffects() {
    QFETCH(int, kind);
    QFETCH(QSize, size);
    const QImage source = makePicture(Kind(kind), size.width(), size.height());

    // Six brightnesses by all eight combinations of the three flags. The first mismatch ends the
    // row, and its message names the settings and the pixel.
    for (int brightness : kBrightnesses) {
        for (int flags = 0; flags < 8; ++flags) {
            const EffectSettings s = effects(brightness, flags);
            const QString diff =
                difference(EffectRenderer::render(source, s), referenceRender(source, s));
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("brightness %1 %2%3%4: %5")
                                                    .arg(brightness)
                                                    .arg(s.inverted ? "inverted " : "")
                                                    .arg(s.mirrored ? "mirrored " : "")
                                                    .arg(s.flipped ? "flipped" : "")
                                                    .arg(diff)));
        }
    }
}

// Brightness 100 adds nothing, so no byte is lost to clamping and a second pass can undo the
// first. The source is RGB888 because the result is, and difference() compares formats too. Flags
// 2, 4 and 6 are mirror, flip and both; the one-pixel-wide and one-pixel-high pictures cover lines
// with nothing to swap.
void TestEffectRenderer::flipAndMirrorTwiceRestore() {
    for (const QSize size : {QSize(37, 5), QSize(1, 6), QSize(6, 1)}) {
        const QImage source = makePicture(Kind::Rgb888, size.width(), size.height());
        for (int flags : {2, 4, 6}) {
            const EffectSettings s = effects(100, flags);
            const QImage twice = EffectRenderer::render(EffectRenderer::render(source, s), s);
            QVERIFY2(difference(twice, source).isEmpty(), qPrintable(difference(twice, source)));
        }
    }
}

void TestEffectRenderer::nullImageGivesNullImage() {
    QVERIFY(EffectRenderer::render(QImage(), effects(0, 7)).isNull());
    // Qt makes an image with a zero side null, whatever its other side.
    QVERIFY(EffectRenderer::render(QImage(0, 5, QImage::Format_RGB32), {}).isNull());
}

void TestEffectRenderer::narrowerInstructionsAgree_data() {
    // Each path of the renderer and whether this processor has its instructions, asked as the
    // renderer asks. "avx512vbmi" is no cap: the widest path.
    QTest::addColumn<QString>("simd");
    QTest::addColumn<bool>("available");
#if defined(__x86_64__) && defined(__GNUC__)
    const bool avx2 = __builtin_cpu_supports("avx2");
    // The widest path needs all three features; a processor with only some of them counts as
    // lacking it.
    const bool avx512 =
        avx2 && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
#else
    // Without the compiler's processor query these rows are skipped, not reported as passed.
    const bool avx2 = false, avx512 = false;
#endif
#ifdef __SSE2__
    // Settled when compiling, unlike the two above, which ask the running processor.
    const bool sse2 = true;
#else
    const bool sse2 = false;
#endif
    QTest::newRow("scalar") << "scalar" << true;
    QTest::newRow("sse2") << "sse2" << sse2;
    QTest::newRow("avx2") << "avx2" << avx2;
    QTest::newRow("avx512vbmi") << "avx512vbmi" << avx512;
}

// The renderer picks the widest instructions the processor has, once per process: the pixel tests
// run again in processes of their own, capped to each path. A path the processor lacks would
// silently run the next narrower one, so it skips instead.
void TestEffectRenderer::narrowerInstructionsAgree() {
    // The children inherit this variable. A run that is already capped must not start further
    // runs, which would replace its cap.
    if (qEnvironmentVariableIsSet("QUILLO_EFFECTS_SIMD"))
        QSKIP("already capped");
    QFETCH(QString, simd);
    QFETCH(bool, available);
    if (!available)
        QSKIP(qPrintable(QStringLiteral("this CPU has no ") + simd.toUpper()));
    // Starts from the full environment, so the child differs from this run only in its cap.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUILLO_EFFECTS_SIMD", simd);
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // QtTest takes arguments as the names of the test functions to run, each with all its rows.
    // These strings must follow any renaming of the slots. This test is left out of the list, so a
    // child does not start children.
    run.start(QCoreApplication::applicationFilePath(),
              {"brightnessAndInvert", "matchesSequentialEffects", "flipAndMirrorTwiceRestore"});
    // Up to two minutes; also false when the program cannot be started.
    QVERIFY(run.waitForFinished(120000));
    // A crash has no meaningful exit code, hence both conditions. QtTest exits with 0 only when
    // nothing failed; otherwise the child's merged output becomes the message.
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
             run.readAll().constData());
}

QTEST_GUILESS_MAIN(TestEffectRenderer)
#include "tst_effectrenderer.moc"
