// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WindowTitles.h"
#include "document/CanvasDocument.h"

#include <QtTest>

// The titles that name the document on the desktop, without any window.
class TestWindowTitles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titlesFollowNameAndSize_data();
    void titlesFollowNameAndSize();
};

void TestWindowTitles::titlesFollowNameAndSize_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("caption");
    QTest::newRow("untitled") << CanvasDocument::UntitledName << QSize(400, 220)
                              << QStringLiteral("제목 없음.bmp (400×220)");
    QTest::newRow("jpg, smaller canvas") << QStringLiteral("/home/me/cat.jpg") << QSize(300, 150)
                                         << QStringLiteral("/home/me/cat.jpg (300×150)");
    QTest::newRow("dotted folder, no extension")
        << QStringLiteral("/home/me/my.pics/cat") << QSize(0, 220)
        << QStringLiteral("/home/me/my.pics/cat (0×220)");
    // The folder is 9 + 60 + 1 = 70 units long and the whole name 70 + 50 + 8 = 128. The caption
    // keeps the first 31, an ellipsis and the last 64 (5 + 1 + 50 + 8), 96 in all, and the size
    // follows in full.
    const QString folder = QStringLiteral("/home/me/") + QString(60, u'a') + u'/';
    QTest::newRow("a long path loses its middle")
        << folder + QString(50, u'b') + QStringLiteral("/cat.jpg") << QSize(400, 220)
        << folder.left(31) + QChar(0x2026) + QString(5, u'a') + u'/' + QString(50, u'b') +
               QStringLiteral("/cat.jpg (400×220)");
    // The name is 30 + 2 + 70 = 102 units long. A head of 31 would end between the two halves of
    // the cat, so the expected head stops at 30, while the tail keeps its 64.
    const QString cat = QString::fromUtf8("\xf0\x9f\x90\x88"); // two UTF-16 units
    QTest::newRow("never half a character")
        << QString(30, u'c') + cat + QString(70, u'd') << QSize(400, 220)
        << QString(30, u'c') + QChar(0x2026) + QString(64, u'd') + QStringLiteral(" (400×220)");
}

void TestWindowTitles::titlesFollowNameAndSize() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    CanvasDocument document;
    document.setFileName(name);
    document.setCanvasSize(size);
    QTEST(WindowTitles::caption(document), "caption");
    // Compared with the caption function rather than a column, so this holds for each row,
    // shortened names included.
    QCOMPARE(WindowTitles::applicationTitle(document),
             QStringLiteral("Quillo - ") + WindowTitles::caption(document));
}

QTEST_GUILESS_MAIN(TestWindowTitles)
#include "tst_windowtitles.moc"
