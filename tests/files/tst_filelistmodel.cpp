// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/Cp949Text.h"
#include "files/FileListModel.h"

#include <QLocale>
#include <QSignalSpy>
#include <QtTest>

// The file list without any window: entries, their colours, deletions.
class TestFileListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newestEntryStandsFirst();
    void kindColumnIsColouredByKind();
    void removingRowsKeepsTheOthersInOrder();
    void fieldWidthsCountCodePage949Bytes();
    void dateTextLeavesOutMidnight();
    void dateTextInCompactRegionalForms_data();
    void dateTextInCompactRegionalForms();
};

// Each prepend has to return true and announce one inserted row. The second entry goes in above
// the first, so /b.jpg is row 0 and /a.bmp has moved to row 1 with its own canvas-size flag.
void TestFileListModel::newestEntryStandsFirst() {
    FileListModel list;
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(list.prepend(QStringLiteral("/a.bmp"), FileListModel::OpenedKind, now, true));
    QVERIFY(list.prepend(QStringLiteral("/b.jpg"), FileListModel::SavedAsJpgKind, now, false));
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.columnCount(), 3);
    QCOMPARE(inserted.count(), 2);
    // Argument 1 of rowsInserted is the first new row; argument 0 is the parent index.
    QCOMPARE(inserted.last().at(1).toInt(), 0); // always at the top
    QCOMPARE(list.data(list.index(0, 0)).toString(), QStringLiteral("/b.jpg"));
    QCOMPARE(list.data(list.index(0, 1)).toString(), QStringLiteral("JPG 저장"));
    QCOMPARE(list.data(list.index(0, 2)).toString(), FileListModel::dateText(now));
    QVERIFY(!list.row(0).openedAtCanvasSize);
    QCOMPARE(list.row(1).path, QStringLiteral("/a.bmp"));
    QVERIFY(list.row(1).openedAtCanvasSize);
}

// The entry added last is row 0, so the opened file is checked against yellow there and the saved
// bitmap against magenta in row 1.
void TestFileListModel::kindColumnIsColouredByKind() {
    FileListModel list;
    const QDateTime now = QDateTime::currentDateTime();
    list.prepend(QStringLiteral("/a.bmp"), FileListModel::SavedAsBmpKind, now, true);
    list.prepend(QStringLiteral("/b.bmp"), FileListModel::OpenedKind, now, true);
    QCOMPARE(list.data(list.index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor(255, 255, 0));
    QCOMPARE(list.data(list.index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 255));
    // The other columns keep the view's own colour.
    QVERIFY(!list.data(list.index(0, 0), Qt::ForegroundRole).isValid());
    QVERIFY(!list.data(list.index(0, 2), Qt::ForegroundRole).isValid());
}

void TestFileListModel::removingRowsKeepsTheOthersInOrder() {
    FileListModel list;
    const QDateTime now = QDateTime::currentDateTime();
    // Prepending turns the order round: the rows end up as d, c, b, a, so rows 1 and 2 are c and
    // b.
    for (const char* path : {"/a.bmp", "/b.bmp", "/c.bmp", "/d.bmp"})
        list.prepend(QString::fromLatin1(path), FileListModel::OpenedKind, now, true);
    QVERIFY(list.removeRows(1, 2)); // c and b
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.row(0).path, QStringLiteral("/d.bmp"));
    QCOMPARE(list.row(1).path, QStringLiteral("/a.bmp"));
    // Two rows are left, and row 1 plus a count of 2 reaches past them. The call is refused as a
    // whole: row 1, which does exist, stays too.
    QVERIFY(!list.removeRows(1, 2)); // past the end: nothing goes
    QVERIFY(!list.removeRows(-1, 1));
    QCOMPARE(list.count(), 2);
    list.clear();
    QCOMPARE(list.count(), 0);
}

// A Hangul syllable counts as two bytes and an ASCII character as one: five syllables and a space
// make 5 * 2 + 1 = 11, and "JPG 저장" makes 3 + 1 + 4 = 8.
void TestFileListModel::fieldWidthsCountCodePage949Bytes() {
    QCOMPARE(Cp949Text::byteLength(QStringLiteral("열기")), 4);
    QCOMPARE(Cp949Text::byteLength(QStringLiteral("비트맵 저장")), 11);
    QCOMPARE(Cp949Text::byteLength(QStringLiteral("JPG 저장")), 8);
    // The limit is in bytes, and a character is never split. Two syllables take 4 of the 5 bytes
    // and the third would need two more, so it is dropped whole and the result is shorter than the
    // limit.
    QCOMPARE(Cp949Text::truncated(QStringLiteral("가나다"), 5), QStringLiteral("가나"));
    QCOMPARE(Cp949Text::truncated(QStringLiteral("ab가"), 3), QStringLiteral("ab"));

    // The path is kept whole, however long: a cut path could never be reopened.
    const QString longPath =
        QStringLiteral("/tmp/") + QString(300, QLatin1Char('a')) + QStringLiteral(".bmp");
    FileListModel list;
    // This overload takes the kind as text instead of an enum value.
    list.prepend(longPath, QStringLiteral("열기"), QDateTime::currentDateTime(), true);
    QCOMPARE(list.row(0).path, longPath);
}

void TestFileListModel::dateTextLeavesOutMidnight() {
    const QDate day(2026, 12, 15);
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    // Half a second past midnight still reads 00:00:00, so the time is left out although the time
    // value is not zero.
    QCOMPARE(FileListModel::dateText(QDateTime(day, QTime(0, 0, 0, 500)), korean),
             QStringLiteral("2026-12-15"));
    // From the first full second on the time is shown, in the 12-hour form of this locale, where
    // the hour after midnight is 12.
    QCOMPARE(FileListModel::dateText(QDateTime(day, QTime(0, 0, 1)), korean),
             QStringLiteral("2026-12-15 오전 12:00:01"));
    // The system's regional settings, whatever they are here.
    const QDateTime afternoon(day, QTime(13, 5, 9));
    QCOMPARE(FileListModel::dateText(afternoon),
             FileListModel::dateText(afternoon, QLocale::system()));
}

void TestFileListModel::dateTextInCompactRegionalForms_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    // The short date with its whole year; the long time, or where it spells out its units the
    // short time with seconds; no time-zone name.
    QTest::newRow("Korean") << QLocale(QLocale::Korean, QLocale::SouthKorea)
                            << QStringLiteral("2027-01-04 오전 11:54:33");
    // The C locale puts the month's name in its short date, so this row covers a date that is not
    // made of digits alone.
    QTest::newRow("C") << QLocale::c() << QStringLiteral("4 Jan 2027 11:54:33");
    QTest::newRow("English (US)") << QLocale(QLocale::English, QLocale::UnitedStates)
                                  << QStringLiteral("1/4/2027 11:54:33 AM");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                            << QStringLiteral("04.01.2027 11:54:33");
    QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan)
                              << QStringLiteral("2027/01/04 11:54:33");
}

// Every row formats the same moment, so only the locale makes the difference. Day 4 and month 1
// are both below ten, which shows where a locale pads with zeros: 04.01.2027 in German, 1/4/2027
// in US English.
void TestFileListModel::dateTextInCompactRegionalForms() {
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QCOMPARE(FileListModel::dateText(QDateTime(QDate(2027, 1, 4), QTime(11, 54, 33)), locale),
             text);
}

QTEST_GUILESS_MAIN(TestFileListModel)
#include "tst_filelistmodel.moc"
