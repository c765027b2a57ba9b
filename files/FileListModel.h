// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QLocale>

// The in-memory file list: every open and save of this run, newest first. It lives only while
// the program runs. The columns show the path, the kind (opened or saved as) and the date; whether
// an opened picture was opened at canvas size is kept per row but not shown. The file cell's
// accessible text is the whole row, "path, kind, date".
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QString path;
        QString kind;
        QString date;
        bool openedAtCanvasSize = true;
    };

    // Field widths in code-page-949 bytes. The path is kept whole: a cut path could never be
    // reopened.
    static constexpr int KindWidth = 20;
    static constexpr int DateWidth = 30;
    // The kinds of entry, as the kind column shows them.
    static inline const QString OpenedKind = QStringLiteral("열기");
    static inline const QString SavedAsBmpKind = QStringLiteral("비트맵 저장");
    static inline const QString SavedAsJpgKind = QStringLiteral("JPG 저장");
    // The kind column's text colour: yellow for an opened picture, fuchsia for a saved one.
    static inline const QColor OpenedColor{255, 255, 0};
    static inline const QColor SavedColor{255, 0, 255};

    using QAbstractTableModel::QAbstractTableModel;

    void clear();

    // Adds a row at the top; false, with the table as it was, when that fails.
    bool prepend(const QString& file, const QString& kind, const QDateTime& time,
                 bool openAtCanvasSize);
    // The date text of the user's regional settings: the short date, then the long time unless
    // the time is exactly midnight, in forms that fit the date column: the year in full, a date
    // with blanks between its numbers ("27. 1. 4.") as numbers alone ("2027-01-04"), and a long
    // time that spells out its units ("11시 54분 33초") as the short time with its seconds
    // ("11:54:33").
    static QString dateText(const QDateTime& time);
    static QString dateText(const QDateTime& time, const QLocale& locale);

    int count() const { return int(m_rows.size()); }
    const Row& row(int index) const { return m_rows.at(index); }

    int rowCount(const QModelIndex& parent = {}) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The columns' titles, "파일", "구분" and "날짜 / 시간": the grid shows no title row, but a
    // screen reader names the columns by them, the kind's as opened or saved.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<Row> m_rows;
};
