// SPDX-License-Identifier: GPL-3.0-or-later
#include "metafile/MetafileImage.h"
#include "pixelhelper/PixelHelperClient.h"
#include "tests/support/MetafileBuilders.h"
#include "tests/support/MetafileFixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

// quillo-metafile-pixels and the client the Qt 5 plug-in and the gdk-pixbuf loader run it with:
// the pixels are the player's own, and no helper, however it misbehaves, gets more out of the
// host than a failed read.

namespace {

// Runs the pixel helper in its own process through PixelHelper::run and holds its picture, sizes
// and failures against an in-process render or a table of expected values. Most tests go through
// draw(), whose callback makes the image the pixels land in and records each request for memory,
// so a test sees what was drawn and also whether anything was allocated. Helpers that misbehave
// are shell scripts written to a temporary directory. One test starts the real helper with
// QProcess instead, to choose its command line freely.
const QString Helper = QStringLiteral(QUILLO_METAFILE_PIXELS);

// The deadline of a minute suits helpers that are expected to end by themselves. maxImageBytes
// keeps its own default here; refusals() sets it afterwards.
PixelHelper::Options options(const QString& helper = Helper, int timeoutMs = 60000) {
    PixelHelper::Options chosen;
    chosen.helper = helper.toStdString();
    chosen.timeoutMs = timeoutMs;
    return chosen;
}

// The background is not carried over: the helper's picture matches a render only when that render
// asks for a transparent background, as drawsAsThePlayer() does.
PixelHelper::Request toRequest(const MetafileImage::Request& request) {
    PixelHelper::Request asked;
    // A default QSize is -1 x -1 and so invalid, which leaves the scaled size as Request sets it.
    // A size of 0 x 0 counts as valid and would be passed on.
    if (request.scaledSize.isValid()) {
        asked.scaledWidth = request.scaledSize.width();
        asked.scaledHeight = request.scaledSize.height();
    }
    const auto rect = [](const QRect& r) {
        return PixelHelper::Rect{r.x(), r.y(), r.width(), r.height()};
    };
    // Null means that width and height are both 0, so a default QRect leaves the clip unset, while
    // a clip at negative coordinates is still handed over.
    if (!request.clipRect.isNull())
        asked.clip = rect(request.clipRect);
    if (!request.scaledClipRect.isNull())
        asked.scaledClip = rect(request.scaledClipRect);
    return asked;
}

// What the helper draws: the image, and how often (and at what size) it was allocated.
struct Drawn {
    PixelHelper::Result result;
    // Stays null when the client never asked for memory.
    QImage image;
    QList<QSize> allocations;
};

// The callback writes into `drawn`, which outlives the call to run, so the pointer it returns
// stays good while the client fills in the pixels.
Drawn draw(const QByteArray& bytes, const PixelHelper::Request& request,
           const PixelHelper::Options& chosen = options()) {
    Drawn drawn;
    const auto allocate = [&](int width, int height) -> PixelHelper::Destination {
        drawn.allocations.append(QSize(width, height));
        // The format fixes the byte order as red, green, blue, alpha on every host. QImage does
        // not clear the new pixels, so any the client fails to fill are left undefined and can
        // show up in a comparison.
        drawn.image = QImage(width, height, QImage::Format_RGBA8888);
        return {drawn.image.bits(), size_t(drawn.image.bytesPerLine())};
    };
    drawn.result =
        PixelHelper::run(chosen, bytes.constData(), size_t(bytes.size()), request, allocate);
    return drawn;
}

// A well-formed start of a helper's answer, with the natural size equal to the drawn one. The
// struct is copied as it lies in memory, so it has the layout and byte order of this build.
// Pixels, if any, are appended by the caller.
QByteArray header(quint32 width, quint32 height) {
    PixelHelper::Header h{};
    std::memcpy(h.magic, PixelHelper::Magic, sizeof h.magic);
    h.naturalWidth = width;
    h.naturalHeight = height;
    h.width = width;
    h.height = height;
    return QByteArray(reinterpret_cast<const char*>(&h), sizeof h);
}

} // namespace

class TestPixelHelper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void transparentWhereNothingIsDrawn();
    void drawsAsThePlayer_data();
    void drawsAsThePlayer();
    void sizeWithoutDrawing();
    void refusals_data();
    void refusals();
    void fileBeyondTheLimitIsNotSent();
    void onlyOptionsAreTaken_data();
    void onlyOptionsAreTaken();
    void misbehavingHelpers_data();
    void misbehavingHelpers();
    void helperGetsOnlyItsStreams();

private:
    QString script(const QString& name, const QString& body);
    // Holds the scripts and their answer files, and is removed with its contents when the test
    // object is destroyed, after the last row has run.
    QTemporaryDir m_dir;
};

// The file must be executable to be started by its path. The shell sees that path as $0, which is
// how a script finds the answer file lying beside it.
QString TestPixelHelper::script(const QString& name, const QString& body) {
    const QString path = MetafileFixtures::write(m_dir, name, ("#!/bin/sh\n" + body).toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestPixelHelper::transparentWhereNothingIsDrawn() {
    const Drawn drawn = draw(MetafileFixtures::emfEllipse(), {});
    QVERIFY2(drawn.result.ok(), drawn.result.error.c_str());
    const QString fault = MetafileFixtures::ellipseFault(drawn.image);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The factors 3 and 2 differ so that a mix-up of width and height shows. The clips straddle the
// middle of the 200 pixel wide picture: the plain one covers columns 90 to 109. In the scaled row,
// 100 pixels become 400, so column 100 lands at (100 - 50) * 4 = 200, inside the scaled clip's
// columns 150 to 249.
void TestPixelHelper::drawsAsThePlayer_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("scaledSize");
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<QRect>("scaledClip");
    for (const MetafileFixture& fixture : MetafileFixtures::all()) {
        QTest::addRow("%s, natural size", fixture.name)
            << fixture.bytes << QSize() << QRect() << QRect();
        QTest::addRow("%s, 3 x 2 times", fixture.name)
            << fixture.bytes << QSize(fixture.natural.width() * 3, fixture.natural.height() * 2)
            << QRect() << QRect();
    }
    const QByteArray half = MetafileFixtures::halfRedEmf(200, 100);
    QTest::newRow("clip") << half << QSize() << QRect(90, 10, 20, 20) << QRect();
    QTest::newRow("clip, scale and scaled clip")
        << half << QSize(400, 400) << QRect(50, 0, 100, 100) << QRect(150, 100, 100, 10);
    QTest::newRow("clip at negative coordinates")
        << half << QSize() << QRect(-10, -10, 120, 40) << QRect();
}

void TestPixelHelper::drawsAsThePlayer() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, scaledSize);
    QFETCH(QRect, clip);
    QFETCH(QRect, scaledClip);
    const MetafileImage::Request request{scaledSize, clip, scaledClip,
                                         MetafileImage::Background::Transparent};
    const MetafileDocument document(bytes);
    const QImage expected =
        MetafileImage::render(document, request).convertToFormat(QImage::Format_RGBA8888);

    const Drawn drawn = draw(bytes, toRequest(request));
    QVERIFY2(drawn.result.ok(), drawn.result.error.c_str());
    QCOMPARE(QSize(drawn.result.naturalWidth, drawn.result.naturalHeight), document.naturalSize());
    // Comparing the whole list checks the number of allocations as well as the size: a second
    // request for memory fails here even if the picture comes out right.
    QCOMPARE(drawn.allocations, QList<QSize>{expected.size()});
    QCOMPARE(drawn.image, expected);
}

void TestPixelHelper::sizeWithoutDrawing() {
    PixelHelper::Request sizeOnly;
    sizeOnly.sizeOnly = true;
    // A sheet whose natural size would take 557 MB of pixels, and a frame beyond the limits:
    // its natural size, and the largest image within them that a plain read makes.
    const struct {
        // `natural` is the picture's own size, `image` what a read would yield. For 40000 x 20000
        // the longer side is brought down to 16384, a factor of 0.4096, and 20000 * 0.4096 gives
        // 8192.
        QSize natural, image;
    } cases[] = {{QSize(14031, 9921), QSize(14031, 9921)},
                 {QSize(40000, 20000), QSize(16384, 8192)}};
    for (const auto& c : cases) {
        const QByteArray bytes =
            MetafileFixtures::halfRedEmf(c.natural.width(), c.natural.height());
        const Drawn drawn = draw(bytes, sizeOnly);
        QVERIFY2(drawn.result.ok(), drawn.result.error.c_str());
        QCOMPARE(QSize(drawn.result.naturalWidth, drawn.result.naturalHeight), c.natural);
        QCOMPARE(QSize(drawn.result.width, drawn.result.height), c.image);
        QVERIFY(drawn.allocations.isEmpty());
    }
}

// Unreadable stands for bytes that give no picture whatever is asked, Refused for a good picture
// with a request that cannot be met. Each row also names a fragment of the message, so that two
// refusals of the same kind are told apart.
void TestPixelHelper::refusals_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("scaledSize");
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<qint64>("maxImageBytes");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("reason");
    const QByteArray good = MetafileFixtures::halfRedEmf(60, 40);
    const qint64 all = PixelHelper::MaxImageBytes;
    const int unreadable = int(PixelHelper::Failure::Unreadable);
    const int refused = int(PixelHelper::Failure::Refused);
    QTest::newRow("garbage") << QByteArray("not a metafile at all, only words") << QSize()
                             << QRect() << all << unreadable << u"Not a valid"_qs;
    QTest::newRow("frame beyond any picture") << EmfBuilder().build(20000000, 10) << QSize()
                                              << QRect() << all << unreadable << u"too large"_qs;
    // An explicit scaled size is not reduced to fit, unlike the large natural size in
    // sizeWithoutDrawing(): it is refused.
    QTest::newRow("scaled beyond the limits")
        << good << QSize(20000, 10000) << QRect() << all << refused << u"beyond the largest"_qs;
    // The picture takes 60 * 40 * 4 = 9600 bytes and the limit is 9599, so this row tests the
    // exact boundary.
    QTest::newRow("beyond the caller's allocation")
        << good << QSize() << QRect() << qint64(60 * 40 * 4 - 1) << refused << u"more than"_qs;
    // The picture ends at column 59 and row 39, so the clip shares no pixel with it. A clip that
    // only partly leaves the picture is drawn, as the row with negative coordinates shows.
    QTest::newRow("clip outside the picture")
        << good << QSize() << QRect(100, 100, 10, 10) << all << refused << u"outside"_qs;
}

void TestPixelHelper::refusals() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, scaledSize);
    QFETCH(QRect, clip);
    QFETCH(qint64, maxImageBytes);
    QFETCH(int, failure);
    QFETCH(QString, reason);
    PixelHelper::Options chosen = options();
    chosen.maxImageBytes = maxImageBytes;
    const Drawn drawn = draw(bytes, toRequest({scaledSize, clip, QRect()}), chosen);
    QCOMPARE(int(drawn.result.failure), failure);
    QVERIFY2(QString::fromStdString(drawn.result.error).contains(reason),
             drawn.result.error.c_str());
    // Refused before anything was allocated.
    QVERIFY(drawn.allocations.isEmpty());
}

void TestPixelHelper::fileBeyondTheLimitIsNotSent() {
    // Not even started: a helper that does not exist would say so.
    const char byte = 0;
    // Only one byte lies behind the pointer although the size claims more than the limit. The
    // client has to refuse on the size alone, since reading the data would run past that byte.
    const PixelHelper::Result result =
        PixelHelper::run(options(u"/nonexistent/helper"_qs), &byte,
                         size_t(PixelHelper::MaxMetafileBytes) + 1, PixelHelper::Request{});
    QCOMPARE(int(result.failure), int(PixelHelper::Failure::Refused));
    QCOMPARE(result.error, std::string("The metafile is too large"));
}

// Apart from the row that leaves it out, each row gives a valid --max-bytes, so that the other
// argument is what gets refused.
void TestPixelHelper::onlyOptionsAreTaken_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("a path") << QStringList{u"--max-bytes=100"_qs, u"/etc/passwd"_qs};
    QTest::newRow("no allocation limit") << QStringList{};
    QTest::newRow("a size that is none")
        << QStringList{u"--max-bytes=100"_qs, u"--scaled-size=axb"_qs};
    QTest::newRow("a clip of three numbers")
        << QStringList{u"--max-bytes=100"_qs, u"--clip=1,2,3"_qs};
    QTest::newRow("Qt's own option") << QStringList{u"--max-bytes=100"_qs, u"-platform"_qs};
}

void TestPixelHelper::onlyOptionsAreTaken() {
    QFETCH(QStringList, arguments);
    QProcess helper;
    helper.start(Helper, arguments);
    QVERIFY(helper.waitForStarted());
    // The helper gets a real metafile and then the end of its input, so that a bad argument it let
    // pass would lead to another exit code and not to a wait for data.
    helper.write(MetafileFixtures::emfShapes());
    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitCode(), int(PixelHelper::BadArguments));
    QVERIFY(helper.readAllStandardOutput().isEmpty());
    QVERIFY(!helper.readAllStandardError().isEmpty());
}

void TestPixelHelper::misbehavingHelpers_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("answer"); // what the helper writes, from a file
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("timeoutMs");
    // Only the helpers that hang are given a short deadline; the others end well before theirs.
    QTest::newRow("hangs") << u"exec sleep 600"_qs << QByteArray() << u"longer than 0.5 s"_qs
                           << 500;
    // The client sees both streams end while the process lives on, so the deadline has to cover
    // the wait for the exit too. With exec, sleep takes over the shell's own process and no child
    // is left beside it.
    QTest::newRow("hangs with its streams closed")
        << u"exec >&- 2>&-; exec sleep 600"_qs << QByteArray() << u"longer than 0.5 s"_qs << 500;
    QTest::newRow("crashes") << u"kill -SEGV $$"_qs << QByteArray() << u"signal 11"_qs << 60000;
    QTest::newRow("exits at once, reading nothing")
        << u"exit 0"_qs << QByteArray() << u"ended early"_qs << 60000;
    QTest::newRow("not a picture")
        << u"cat \"$0.answer\""_qs << QByteArray("this is not the header that was asked for")
        << u"not a picture"_qs << 60000;
    // Asked for 60 x 40.
    QTest::newRow("claims an image beyond the limits")
        << u"cat \"$0.answer\""_qs << header(20000, 20000) << u"another size"_qs << 60000;
    // One column too many: 61 * 40 * 4 = 9760 bytes where 9600 were asked for. The claim has to be
    // caught before memory is requested, since misbehavingHelpers() accepts allocations of 60 x 40
    // only.
    QTest::newRow("claims a larger image than asked")
        << u"cat \"$0.answer\""_qs << header(61, 40) << u"another size"_qs << 60000;
    // Only 100 of the 9600 bytes of pixels follow a correct header, so the image may already be
    // allocated when the stream ends.
    QTest::newRow("stops short") << u"cat \"$0.answer\""_qs << header(60, 40) + QByteArray(100, 'x')
                                 << u"ended early"_qs << 60000;
    // The header is correct and 9601 bytes follow, one more than the picture holds.
    QTest::newRow("writes more than the picture")
        << u"cat \"$0.answer\""_qs << header(60, 40) + QByteArray(60 * 40 * 4 + 1, 'x')
        << u"more than the picture"_qs << 60000;
    QTest::newRow("fails without a word")
        << u"exit 7"_qs << QByteArray() << u"status 7"_qs << 60000;
}

void TestPixelHelper::misbehavingHelpers() {
    QFETCH(QString, body);
    QFETCH(QByteArray, answer);
    QFETCH(QString, reason);
    QFETCH(int, timeoutMs);
    // The row's name becomes the file name, which gives each row a script and an answer file of
    // its own.
    const QString name = QStringLiteral("helper-%1").arg(QTest::currentDataTag()).replace(' ', '-');
    const QString helper = script(name, body + u'\n');
    if (!answer.isEmpty())
        MetafileFixtures::write(m_dir, name + u".answer"_qs, answer);
    // More than a pipe holds, so that a helper that reads none of it leaves the client waiting
    // to write.
    const QByteArray input = MetafileFixtures::emfShapes() + QByteArray(4 << 20, '\0');
    // The scaled size settles what the answer must measure, whatever the natural size of the
    // metafile, and so the headers in the table can be judged against 60 x 40.
    PixelHelper::Request request;
    request.scaledWidth = 60;
    request.scaledHeight = 40;
    const Drawn drawn = draw(input, request, options(helper, timeoutMs));
    QCOMPARE(int(drawn.result.failure), int(PixelHelper::Failure::Helper));
    QVERIFY2(QString::fromStdString(drawn.result.error).contains(reason),
             drawn.result.error.c_str());
    // No allocation at all passes too; one that did happen must have the size asked for, never the
    // size a header claims.
    for (const QSize& size : drawn.allocations)
        QCOMPARE(size, QSize(60, 40));
}

void TestPixelHelper::helperGetsOnlyItsStreams() {
    // A descriptor the host left open to its children; the helper's files are its own.
    const int hostFd = 200;
    // A descriptor made by dup2 does not have the close-on-exec flag, so a child inherits it
    // unless the client sees to it that it is closed.
    QVERIFY(dup2(STDERR_FILENO, hostFd) == hostFd);
    // The listing goes to standard error and the script exits with 3, because the text of a failed
    // helper comes back in result.error. ls opens a descriptor of its own to read the directory,
    // so an extra number in the list is normal.
    const QString helper =
        script(u"list-fds"_qs, u"ls /proc/self/fd | tr '\\n' ' ' >&2; exit 3\n"_qs);
    const PixelHelper::Result result =
        PixelHelper::run(options(helper), "", 0, PixelHelper::Request{},
                         [](int, int) { return PixelHelper::Destination{}; });
    ::close(hostFd);
    const QStringList open = QString::fromStdString(result.error).split(u' ', Qt::SkipEmptyParts);
    // Guards the next check: an error text without any listing would also lack the number 200 and
    // pass for the wrong reason.
    QVERIFY2(open.contains(u"2"_qs), result.error.c_str());
    QVERIFY2(!open.contains(QString::number(hostFd)), result.error.c_str());
}

QTEST_MAIN(TestPixelHelper)
#include "tst_pixelhelper.moc"
