// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/QuilloError.h"
#include "metafile/MetafileDocument.h"
#include "tests/support/MetafileRendering.h"
#include "tests/support/SkippedExitCode.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>
#include <optional>

#ifndef QUILLO_METAFILE_CORPUS
#define QUILLO_METAFILE_CORPUS ""
#endif

// The player against the shared corpus of real metafiles and their reference renderings. Without
// the corpus this program reports itself skipped; the player's own tests are in tst_metafile.

namespace {

// Where the build found the corpus, unless the environment names another folder.
const QString CorpusDir =
    qEnvironmentVariable("QUILLO_METAFILE_CORPUS", QStringLiteral(QUILLO_METAFILE_CORPUS));

// Mean absolute difference (0..1) of two renderings after both are shrunk smoothly, which
// washes out anti-aliasing and one-pixel shifts.
double difference(const QImage& a, const QImage& b) {
    const QSize small = a.size().scaled(160, 160, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const QImage x = a.convertToFormat(QImage::Format_RGB32)
                         .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_RGB32)
                         .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int j = 0; j < small.height(); ++j)
        for (int i = 0; i < small.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * 255 * small.width() * small.height());
}

struct CorpusEntry {
    QString name, kind, natural;
};

QList<CorpusEntry> corpusEntries() {
    QList<CorpusEntry> entries;
    QFile sources(CorpusDir + QStringLiteral("/SOURCES.md"));
    if (!sources.open(QIODevice::ReadOnly))
        return entries;
    const QRegularExpression row(QStringLiteral(
        R"(^\| (\S+\.(?:emf|wmf|EMF|WMF)) \| \d+ \| \w+ \| ([\w-]+) \| ([\dx-]+) \|)"));
    for (const QString& line : QString::fromUtf8(sources.readAll()).split(u'\n')) {
        const auto m = row.match(line);
        if (m.hasMatch())
            entries.append({m.captured(1), m.captured(2), m.captured(3)});
    }
    return entries;
}

// Corpus files whose rendering differs from the reference for a reason we know, and the reason.
const QHash<QString, QString>& knownShortfalls() {
    static const QHash<QString, QString> list = {
        {"lo-TextureBrush.emf", "reference is blank, we draw the texture brush"},
        {"e2s-test-150.emf",
         "the mesh grilles are GDI+ paths of sub-pixel holes: we antialias them to an even grey, "
         "the reference shows a lighter pixel grid"},
        {"dtformats-grid.wmf",
         "the reference maps the 94-unit window onto 93 pixels: every line one pixel off (the "
         "DIB under them is blank)"},
        {"lo-wmf-image1.wmf", "the reference ignores the ExcludeClipRect strips that shape it"},
        {"e2s-test-132.emf", "sub-pixel pens: GDI draws them one pixel wide, the reference "
                             "faintly; the reference also shrinks the picture inside its bounds"},
        {"e2s-test-028.emf",
         "sub-pixel pens: GDI draws them one pixel wide, the reference faintly"},
        {"e2s-corrupt-bad_corrupted_2014-12-02-215400.emf",
         "sub-pixel pens: GDI draws them one pixel wide, the reference faintly"},
        {"gdiplus-test.emf", "thick anti-aliased outlines in the reference"},
    };
    return list;
}

} // namespace

class TestMetafileCorpus : public QObject {
    Q_OBJECT
public:
    // Whether the program skipped for want of the corpus.
    bool corpusMissing() const { return m_corpusMissing; }

private Q_SLOTS:
    void initTestCase();
    void corpusLoadsWithNaturalSize_data();
    void corpusLoadsWithNaturalSize();
    void corpusLooksLikeReference_data();
    void corpusLooksLikeReference();
    void damagedFilesNeverCrash();

private:
    bool m_corpusMissing = false;
};

// Without the corpus nothing here can run: in CI (CI=true), which has the corpus, that fails;
// elsewhere every test skips and the program reports itself skipped.
void TestMetafileCorpus::initTestCase() {
    if (QDir(CorpusDir).exists())
        return;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        QFAIL(qPrintable(QStringLiteral("metafile corpus not found at ") + CorpusDir));
    m_corpusMissing = true;
    QSKIP(qPrintable(QStringLiteral("metafile corpus not found at ") + CorpusDir));
}

void TestMetafileCorpus::corpusLoadsWithNaturalSize_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("natural");
    for (const CorpusEntry& e : corpusEntries())
        QTest::newRow(qPrintable(e.name)) << e.name << e.kind << e.natural;
}

void TestMetafileCorpus::corpusLoadsWithNaturalSize() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, natural);
    std::optional<MetafileDocument> document;
    try {
        document.emplace(MetafileDocument::fromFile(CorpusDir + u'/' + name));
    } catch (const QuilloError& e) {
        // Refusing is clean only for a picture beyond the size limits.
        const QStringList wh = natural.split(u'x');
        QVERIFY2(wh.size() == 2 && (wh[0].toInt() > 16384 || wh[1].toInt() > 16384),
                 qPrintable(e.message()));
        return;
    }
    if (kind == QLatin1String("WMF-nonplaceable")) {
        QVERIFY(!document->naturalSize().isEmpty());
        return;
    }
    const QSize size = document->naturalSize();
    QCOMPARE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), natural);
}

void TestMetafileCorpus::corpusLooksLikeReference_data() {
    corpusLoadsWithNaturalSize_data();
}

void TestMetafileCorpus::corpusLooksLikeReference() {
    QFETCH(QString, name);
    const QImage reference(CorpusDir + QStringLiteral("/refs/") +
                           QFileInfo(name).completeBaseName() + QStringLiteral(".png"));
    if (reference.isNull())
        QSKIP("no reference rendering");
    std::optional<MetafileDocument> document;
    try {
        document.emplace(MetafileDocument::fromFile(CorpusDir + u'/' + name));
    } catch (const QuilloError&) {
        QSKIP("refused (checked by corpusLoadsWithNaturalSize)");
    }
    const double diff = difference(render(*document, reference.size()), reference);
    qInfo("%s: difference %.4f", qPrintable(name), diff);
    // A known shortfall still has to fall short: one that now matches shows as XPASS, a failure.
    const auto known = knownShortfalls().constFind(name);
    if (known != knownShortfalls().constEnd())
        QEXPECT_FAIL("", qPrintable(QStringLiteral("known shortfall: ") + *known), Continue);
    QVERIFY2(diff < 0.065, qPrintable(QString::number(diff)));
}

void TestMetafileCorpus::damagedFilesNeverCrash() {
    QRandomGenerator random(5);
    for (const QString& name : {QStringLiteral("uemf-test_libuemf_ref.emf"),
                                QStringLiteral("uemf-wmf-test_libuemf_ref.wmf")}) {
        QFile file(CorpusDir + u'/' + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        for (int round = 0; round < 40; ++round) {
            QByteArray bytes = original;
            if (round % 2)
                bytes.truncate(random.bounded(qint32(bytes.size())));
            for (int k = 0; k < 20; ++k)
                bytes[random.bounded(qint32(bytes.size()))] = char(random.bounded(256));
            try {
                render(MetafileDocument(bytes), QSize(300, 200));
            } catch (const QuilloError&) {
            }
        }
    }
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMetafileCorpus test;
    QTEST_SET_MAIN_SOURCE_PATH
    // Any number of failures is 1, which CTest cannot mistake for the skip code.
    if (QTest::qExec(&test, argc, argv) != 0)
        return 1;
    return test.corpusMissing() ? SkippedExitCode : 0;
}
#include "tst_metafilecorpus.moc"
