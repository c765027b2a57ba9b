// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/MetafileConverter.h"
#include "tests/support/MetafileFixtures.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The converter as its users run it: metafile-render, its SVG and PDF drawn by librsvg and
// poppler and held against its PNG.

namespace {

struct Run {
    int status = -1;
    QString out, err;
};

Run run(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(QUILLO_METAFILE_RENDER), arguments);
    Run result;
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return result;
    result.status = tool.exitCode();
    result.out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(tool.readAllStandardError());
    return result;
}

// The share of pixels whose colours differ by more than a quarter of the range in a channel:
// edges drawn with and without antialiasing differ by a little, a missing shape by much.
double differingShare(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
                std::abs(qBlue(p) - qBlue(q)) > 64)
                ++differing;
        }
    return double(differing) / (qint64(x.width()) * x.height());
}

} // namespace

class TestMetafileConverter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void vectorOutputsLookLikePng_data();
    void vectorOutputsLookLikePng();
    void vectorsStayVectors();
    void sizes_data();
    void sizes();
    void severalInputs();
    void badArguments_data();
    void badArguments();
    void leavesNothingInTheTemporaryFolder();

private:
    QTemporaryDir m_dir;
};

void TestMetafileConverter::vectorOutputsLookLikePng_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("format");
    for (const MetafileFixture& fixture : MetafileFixtures::all())
        for (const QString& format : {u"svg"_qs, u"pdf"_qs})
            QTest::addRow("%s as %s", fixture.name, qPrintable(format))
                << fixture.bytes << fixture.suffix << format;
}

void TestMetafileConverter::vectorOutputsLookLikePng() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(QString, format);
    const QString rasteriser = format == u"svg" ? u"rsvg-convert"_qs : u"pdftoppm"_qs;
    if (QStandardPaths::findExecutable(rasteriser).isEmpty())
        QFAIL(qPrintable(rasteriser + u" is missing (packages librsvg2-bin, poppler-utils)"_qs));
    const QString input = MetafileFixtures::write(m_dir, u"picture."_qs + suffix, bytes);
    // Three times the natural width, so that edges are a small part of the picture.
    const QSize natural = MetafileDocument(bytes).naturalSize();
    const QString width = QString::number(natural.width() * 3);
    const QString png = m_dir.filePath(u"out.png"_qs), vector = m_dir.filePath(u"out."_qs + format);
    for (const QString& output : {png, vector}) {
        const Run r = run({u"--width"_qs, width, input, output});
        QVERIFY2(r.status == 0, qPrintable(r.err));
    }
    const QImage expected(png);
    QCOMPARE(expected.size(), natural * 3);
    const QString drawn = m_dir.filePath(u"drawn"_qs);
    QProcess rasterise;
    if (format == u"svg")
        rasterise.start(rasteriser, {u"-w"_qs, width, u"-h"_qs, QString::number(expected.height()),
                                     vector, u"-o"_qs, drawn + u".png"_qs});
    else
        rasterise.start(rasteriser,
                        {u"-png"_qs, u"-singlefile"_qs, u"-scale-to-x"_qs, width, u"-scale-to-y"_qs,
                         QString::number(expected.height()), vector, drawn});
    QVERIFY(rasterise.waitForFinished(60000));
    QCOMPARE(rasterise.exitCode(), 0);
    const QImage actual(drawn + u".png"_qs);
    QCOMPARE(actual.size(), expected.size());
    const double share = differingShare(actual, expected);
    QVERIFY2(share < 0.03, qPrintable(u"%1% of the pixels differ"_qs.arg(share * 100)));
}

void TestMetafileConverter::vectorsStayVectors() {
    // Shapes are written as shapes; a raster operation that reads the output, as an image.
    const QString shapes =
        MetafileFixtures::write(m_dir, u"shapes.emf"_qs, MetafileFixtures::emfShapes());
    const QString rop =
        MetafileFixtures::write(m_dir, u"rop.emf"_qs, MetafileFixtures::emfRasterOperation());
    const auto svgOf = [&](const QString& input) {
        const QString output = m_dir.filePath(u"vectors.svg"_qs);
        if (run({input, output}).status != 0)
            return QByteArray();
        QFile file(output);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray plain = svgOf(shapes);
    QVERIFY(plain.contains("<path"));
    QVERIFY(!plain.contains("<image"));
    const QByteArray withPixels = svgOf(rop);
    QVERIFY(withPixels.contains("<image"));
}

void TestMetafileConverter::sizes_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QSize>("expected");
    // The fixture is 60 x 40 at 96 dpi.
    QTest::newRow("natural") << QStringList() << QSize(60, 40);
    QTest::newRow("width keeps the proportions")
        << QStringList{u"--width"_qs, u"150"_qs} << QSize(150, 100);
    QTest::newRow("height keeps the proportions")
        << QStringList{u"--height"_qs, u"20"_qs} << QSize(30, 20);
    QTest::newRow("both") << QStringList{u"--width"_qs, u"10"_qs, u"--height"_qs, u"90"_qs}
                          << QSize(10, 90);
    QTest::newRow("dpi") << QStringList{u"--dpi"_qs, u"192"_qs} << QSize(120, 80);
}

void TestMetafileConverter::sizes() {
    QFETCH(QStringList, options);
    QFETCH(QSize, expected);
    const QString input =
        MetafileFixtures::write(m_dir, u"sized.emf"_qs, MetafileFixtures::emfShapes());
    const QString output = m_dir.filePath(u"sized.png"_qs);
    const Run r = run(options + QStringList{input, output});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, u"60 x 40\n"_qs);
    QCOMPARE(QImage(output).size(), expected);
}

void TestMetafileConverter::severalInputs() {
    const QString out = m_dir.filePath(u"several"_qs);
    QVERIFY(QDir().mkpath(out));
    const QString emf =
        MetafileFixtures::write(m_dir, u"first.emf"_qs, MetafileFixtures::emfShapes());
    const QString bad = MetafileFixtures::write(m_dir, u"broken.emf"_qs, QByteArray("no metafile"));
    const QString wmf =
        MetafileFixtures::write(m_dir, u"second.wmf"_qs, MetafileFixtures::wmfShapes());
    const Run r = run({u"--output-dir"_qs, out, u"--format"_qs, u"pdf"_qs, emf, bad, wmf});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"metafile-render: "_qs + bad), qPrintable(r.err));
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY(QFile::exists(out + u"/first.pdf"_qs));
    QVERIFY(QFile::exists(out + u"/second.pdf"_qs));
    QVERIFY(!QFile::exists(out + u"/broken.pdf"_qs));
}

void TestMetafileConverter::badArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown output kind") << QStringList{u"a.emf"_qs, u"a.gif"_qs};
    QTest::newRow("negative width")
        << QStringList{u"--width"_qs, u"-3"_qs, u"a.emf"_qs, u"a.png"_qs};
    QTest::newRow("dpi zero") << QStringList{u"--dpi"_qs, u"0"_qs, u"a.emf"_qs, u"a.png"_qs};
    QTest::newRow("size twice") << QStringList{u"--width"_qs, u"3"_qs, u"a.emf"_qs,
                                               u"a.png"_qs,   u"3"_qs, u"4"_qs};
    QTest::newRow("beyond the limits")
        << QStringList{u"a.emf"_qs, u"a.png"_qs, u"20000"_qs, u"5"_qs};
    QTest::newRow("format without folder")
        << QStringList{u"--format"_qs, u"svg"_qs, u"a.emf"_qs, u"a.png"_qs};
    QTest::newRow("unknown format")
        << QStringList{u"--output-dir"_qs, u"."_qs, u"--format"_qs, u"gif"_qs, u"a.emf"_qs};
}

void TestMetafileConverter::badArguments() {
    QFETCH(QStringList, arguments);
    const Run r = run(arguments);
    QCOMPARE(r.status, 2);
    QVERIFY(r.err.contains(u"usage: metafile-render"_qs));
}

void TestMetafileConverter::leavesNothingInTheTemporaryFolder() {
    // Run as thumbnail services and scripts under a sandbox run it: no runtime directory.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"XDG_RUNTIME_DIR"_qs);
    environment.insert(u"TMPDIR"_qs, temp.path());
    const QString input =
        MetafileFixtures::write(m_dir, u"text.emf"_qs, MetafileFixtures::emfShapes());
    const Run r = run({input, m_dir.filePath(u"text.svg"_qs)}, environment);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

QTEST_MAIN(TestMetafileConverter)
#include "tst_metafileconverter.moc"
