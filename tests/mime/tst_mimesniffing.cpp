// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/MetafileFixtures.h"
#include "tests/support/SkippedExitCode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifndef QUILLO_METAFILE_CORPUS
// Builds a throwaway MIME database and asks two separate sniffers to name the type of each sample
// of bytes. The setup slot fills a temporary directory, points the XDG variables at it and runs
// update-mime-database. Those variables then steer both QMimeDatabase in this process and the
// content_type_guess child, which inherits them, so the setup has to come before either sniffer is
// used. One table of rows, built samples first and corpus files after them, feeds both checks, and
// main turns a skipped setup into an exit code of its own.
#define QUILLO_METAFILE_CORPUS ""
#endif

// EMF and WMF told from their contents alone, as GTK programs (through GIO, which gdk-pixbuf asks
// before choosing a loader) and Qt programs (QMimeDatabase) tell them, with a MIME database that
// update-mime-database builds from shared-mime-info's definitions and ours, as Debian's trigger
// does. A metafile that carries a PDF near its start must still be a metafile. Without
// update-mime-database the program reports itself skipped, and with CI=true it fails.

namespace {

// The environment variable, when set, takes the place of the path compiled in.
const QString CorpusDir =
    qEnvironmentVariable("QUILLO_METAFILE_CORPUS", QStringLiteral(QUILLO_METAFILE_CORPUS));
const QString GioGuess = QStringLiteral(QUILLO_CONTENT_TYPE_GUESS);
const QByteArray Pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";

bool inCi() {
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

// The records of MetafileFixtures::wmfShapes, with a PDF in a comment (META_ESCAPE, MFCOMMENT)
// before them.
QByteArray wmfCarryingPdf() {
    // The escape's first parameter is its function, 15, and the second the byte count of the
    // payload, which has to match the bytes that follow. The window extent comes height first:
    // {60, 80} is 80 wide and 60 high.
    WmfBuilder wmf;
    wmf.record(0x0626, {15, qint16(Pdf.size())}, Pdf);
    wmf.record(0x020C, {60, 80});
    return wmf.build();
}

// Overwrites two bytes, low byte first as metafiles store words: 0x0100 at 4 puts 0x00 at 4 and
// 0x01 at 5. The array comes by value, so the caller's sample stays as it was and calls can be
// nested. Both at and at + 1 must lie inside the sample.
QByteArray withWord(QByteArray bytes, int at, quint16 value) {
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8);
    return bytes;
}

} // namespace

class TestMimeSniffing : public QObject {
    Q_OBJECT
public:
    // Read by main after the run, since the result of qExec does not tell a skip from a pass.
    bool skipped() const { return m_skipped; }

private Q_SLOTS:
    void initTestCase();
    // Both data slots fill the same table, so a sample added to sniffed_data is put to Qt and to
    // GIO alike.
    void sniffedByQt_data() { sniffed_data(); }
    void sniffedByQt();
    void sniffedByGio_data() { sniffed_data(); }
    void sniffedByGio();

private:
    void sniffed_data();

    bool m_skipped = false;
    // Holds the database that both sniffers read, so it has to live until the last slot has run;
    // its destructor deletes the tree.
    QTemporaryDir m_dir;
};

void TestMimeSniffing::initTestCase() {
    const QString update = QStandardPaths::findExecutable(u"update-mime-database"_qs);
    // Looked up while XDG_DATA_DIRS still has its original value: after the qputenv calls below,
    // this would search the temporary tree instead.
    const QString freedesktop = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                       u"mime/packages/freedesktop.org.xml"_qs);
    if (update.isEmpty() || freedesktop.isEmpty()) {
        if (inCi())
            QFAIL("shared-mime-info (update-mime-database) is missing");
        // Set before QSKIP, which returns from the function at once.
        m_skipped = true;
        QSKIP("shared-mime-info (update-mime-database) is missing");
    }
    // Outside CI a missing corpus only shortens the table, which sniffed_data reports as
    // information; in CI that would pass unnoticed, so it fails here.
    if (inCi() && !QFileInfo::exists(CorpusDir))
        QFAIL(qPrintable(u"The metafile corpus is missing: "_qs + CorpusDir));

    // shared-mime-info's definitions and ours, and nothing of this machine's or this user's.
    QVERIFY(m_dir.isValid());
    const QString packages = m_dir.filePath(u"share/mime/packages"_qs);
    QVERIFY(QDir().mkpath(packages));
    QVERIFY(QDir().mkpath(m_dir.filePath(u"home"_qs)));
    QVERIFY(QFile::copy(freedesktop, packages + u"/freedesktop.org.xml"_qs));
    QVERIFY(
        QFile::copy(QStringLiteral(QUILLO_MIME_DEFINITION), packages + u"/quillo-metafile.xml"_qs));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir.filePath(u"share"_qs)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(u"home"_qs)));
    // Spares update-mime-database its syncing to disk, which a directory deleted after the run
    // does not need.
    qputenv("PKGSYSTEM_ENABLE_FSYNC", "0");

    QProcess process;
    // Error output joins standard output, so readAll below can give the tool's own complaint as
    // the failure message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(update, {m_dir.filePath(u"share/mime"_qs)});
    QVERIFY2(process.waitForFinished(60000), "update-mime-database did not finish");
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAll().constData());
    QVERIFY(QFileInfo::exists(m_dir.filePath(u"share/mime/mime.cache"_qs)));
}

void TestMimeSniffing::sniffed_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("type");
    const QString emf = u"image/emf"_qs, wmf = u"image/wmf"_qs;
    QTest::newRow("emf") << MetafileFixtures::emfShapes() << emf;
    {
        EmfBuilder carrying;
        carrying.record(70, {qint32(Pdf.size())}, Pdf); // COMMENT
        QTest::newRow("emf carrying a pdf") << carrying.build(60, 40) << emf;
    }
    // The half word after the handle count, which shared-mime-info wants zero.
    QTest::newRow("emf, reserved word set")
        << withWord(MetafileFixtures::emfShapes(), 58, 1) << emf;
    QTest::newRow("plain wmf") << MetafileFixtures::wmfShapes() << wmf;
    QTest::newRow("plain wmf carrying a pdf") << wmfCarryingPdf() << wmf;
    // The first word of the header is the metafile's type: 1 in memory, 2 on disk.
    QTest::newRow("plain disk wmf") << withWord(MetafileFixtures::wmfShapes(), 0, 2) << wmf;
    // The inner call sets the type to 2, the outer one the version word at offset 4.
    QTest::newRow("plain disk wmf, version 1")
        << withWord(withWord(MetafileFixtures::wmfShapes(), 0, 2), 4, 0x0100) << wmf;
    // The 22 bytes of the placeable header alone, to go before other plain metafiles.
    const QByteArray placeable = MetafileFixtures::placeableWmf().left(22);
    QTest::newRow("placeable wmf") << MetafileFixtures::placeableWmf() << wmf;
    QTest::newRow("placeable wmf carrying a pdf") << placeable + wmfCarryingPdf() << wmf;
    QTest::newRow("placeable disk wmf")
        << placeable + withWord(MetafileFixtures::wmfShapes(), 0, 2) << wmf;
    // Ours take nothing from others.
    QTest::newRow("pdf") << Pdf << u"application/pdf"_qs;

    const QDir corpus(CorpusDir);
    // Name filters ignore case by default, so a name in .EMF is listed too, and the suffix test
    // below has to ignore case as well.
    const QStringList names =
        corpus.entryList({u"*.emf"_qs, u"*.wmf"_qs}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    if (names.isEmpty())
        qInfo("No metafile corpus in %s: the built files alone", qPrintable(CorpusDir));
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // 4096 bytes are as many as content_type_guess reads, so both sniffers judge the same
        // bytes. The filter admits two extensions, so a name not ending in .emf is a .wmf.
        QTest::newRow(qPrintable(name))
            << file.read(4096) << (name.endsWith(u".emf"_qs, Qt::CaseInsensitive) ? emf : wmf);
    }
}

void TestMimeSniffing::sniffedByQt() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, type);
    QCOMPARE(QMimeDatabase().mimeTypeForData(bytes).name(), type);
}

void TestMimeSniffing::sniffedByGio() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, type);
    // Checked here and not in initTestCase, so the Qt rows still run without GIO; this skip leaves
    // m_skipped alone.
    if (GioGuess.isEmpty()) {
        if (inCi())
            QFAIL("GIO (libglib2.0-dev) is missing, so content_type_guess was not built");
        QSKIP("GIO (libglib2.0-dev) is missing, so content_type_guess was not built");
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(GioGuess);
    process.write(bytes);
    // The child reads until it has 4096 bytes or meets the end of input, so a shorter sample would
    // leave it waiting if the channel stayed open.
    process.closeWriteChannel();
    QVERIFY2(process.waitForFinished(60000), "content_type_guess did not finish");
    QCOMPARE(process.exitCode(), 0);
    // The child adds " uncertain" when GIO is not sure, and trimmed() takes off only the line's
    // end, so "image/emf uncertain" fails: the guess must be right and certain.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), type);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestMimeSniffing test;
    QTEST_SET_MAIN_SOURCE_PATH
    if (QTest::qExec(&test, argc, argv) != 0)
        return 1;
    // Reached only with no failures, so a failed run is not reported as skipped.
    return test.skipped() ? SkippedExitCode : 0;
}
#include "tst_mimesniffing.moc"
