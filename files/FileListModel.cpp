// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/FileListModel.h"

#include "files/Cp949Text.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

// Keeps the table's rows in memory and answers the views' queries from them. Each reset, insertion
// or removal is bracketed by the matching begin and end calls, which keep attached views and their
// indexes in step with the rows. The kind and date are cut to their byte widths when a row is
// stored, so data() hands out the stored texts as they are.
void FileListModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

namespace {

// Whether a time format spells out words (시, 분, 초) where others put a colon: such a form is
// too wide for the date column.
bool spellsOutUnits(const QString& format) {
    static const QString fields = QStringLiteral("hHmszaApPt");
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (c.isLetter() && (quoted || !fields.contains(c)))
            return true;
    }
    return false;
}

// The short time of the locale with its seconds: its minutes followed by the separator that
// comes before them, and the seconds.
QString shortTimeWithSeconds(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (format.contains(QLatin1Char('s')))
        return format;
    const qsizetype minutes = format.indexOf(QLatin1Char('m'));
    if (minutes <= 0)
        return QStringLiteral("HH:mm:ss");
    qsizetype separatorStart = minutes;
    while (separatorStart > 0 && !format.at(separatorStart - 1).isLetter())
        --separatorStart;
    QString separator = format.mid(separatorStart, minutes - separatorStart);
    if (separator.isEmpty() || separator.contains(QLatin1Char('\'')))
        separator = QStringLiteral(":");
    qsizetype end = minutes;
    while (end < format.size() && format.at(end) == QLatin1Char('m'))
        ++end;
    format.insert(end, separator + QStringLiteral("ss"));
    return format;
}

} // namespace

QString FileListModel::dateText(const QDateTime& time) {
    return dateText(time, QLocale::system());
}

QString FileListModel::dateText(const QDateTime& time, const QLocale& locale) {
    // The short date with the whole year, so that no two years read alike. One that puts a
    // blank after each separator ("2027. 1. 4.") is too wide beside a time: it is written as
    // the numbers alone, year first ("2027-01-04"), as such regional settings often show.
    QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    dateFormat.replace(twoDigitYear, QStringLiteral("yyyy"));
    if (dateFormat.contains(QLatin1String(". ")))
        dateFormat = QStringLiteral("yyyy-MM-dd");
    QString text = locale.toString(time.date(), dateFormat);
    const QTime t = time.time();
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0) {
        // The long time without a time-zone name, which desktop long formats do not show; one
        // that spells out its units is written with colons, as the short time is.
        QString format = locale.timeFormat(QLocale::LongFormat);
        format.remove(QLatin1Char('t'));
        if (spellsOutUnits(format))
            format = shortTimeWithSeconds(locale);
        format = format.simplified();
        text += QLatin1Char(' ') + locale.toString(QTime(t.hour(), t.minute(), t.second()), format);
    }
    return text;
}

bool FileListModel::prepend(const QString& file, const QString& kind, const QDateTime& time,
                            bool openAtCanvasSize) {
    try {
        // The row is complete before the insertion is announced, so a failure while building its
        // texts leaves the model untouched.
        Row row{file, Cp949Text::truncated(kind, KindWidth),
                Cp949Text::truncated(dateText(time), DateWidth), openAtCanvasSize};
        beginInsertRows({}, 0, 0);
        m_rows.prepend(std::move(row));
        endInsertRows();
        return true;
    } catch (...) {
        // A failed entry is dropped silently; the open or save that asked for it has happened.
        return false;
    }
}

bool FileListModel::removeRows(int row, int rows, const QModelIndex& parent) {
    // A range that is not wholly inside the table is refused as a whole, never shortened.
    if (parent.isValid() || row < 0 || rows <= 0 || row + rows > count())
        return false;
    // The last argument is inclusive: row 2 with 3 rows announces 2 to 4.
    beginRemoveRows({}, row, row + rows - 1);
    m_rows.remove(row, rows);
    endRemoveRows();
    return true;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const Row& r = m_rows.at(index.row());
    // Any kind other than the opened one gets the saved colour.
    if (role == Qt::ForegroundRole && index.column() == 1)
        return r.kind == OpenedKind ? OpenedColor : SavedColor;
    // The row's current cell is its file: a screen reader reads the whole entry there.
    if (role == Qt::AccessibleTextRole && index.column() == 0)
        return QStringList{r.path, r.kind, r.date}.join(QStringLiteral(", "));
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return r.path;
    case 1:
        return r.kind;
    case 2:
        return r.date;
    }
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= 3)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::AccessibleTextRole && section == 1)
        return QStringLiteral("열기/저장 구분");
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    static const QString titles[3] = {QStringLiteral("파일"), QStringLiteral("구분"),
                                      QStringLiteral("날짜 / 시간")};
    return titles[section];
}
