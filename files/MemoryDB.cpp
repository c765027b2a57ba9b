#include "files/MemoryDB.h"

#include "files/Cp949Text.h"

#include <QLocale>
#include <algorithm>

void MemoryDB::Open() {
    m_active = true;
}

void MemoryDB::Close() {
    // Closing discards every row.
    beginResetModel();
    m_rows.clear();
    m_current = -1;
    endResetModel();
    m_active = false;
}

QString MemoryDB::dateText(const QDateTime& time) {
    const QLocale locale = QLocale::system();
    QString text = locale.toString(time.date(), QLocale::ShortFormat);
    const QTime t = time.time();
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0) {
        // The long time without a time-zone name, which desktop long formats do not show.
        QString format = locale.timeFormat(QLocale::LongFormat);
        format.remove(QLatin1Char('t')).replace(QStringLiteral("  "), QStringLiteral(" "));
        text += QLatin1Char(' ') +
                locale.toString(QTime(t.hour(), t.minute(), t.second()), format.trimmed());
    }
    return text;
}

void MemoryDB::append(const QString& file, const QString& kind, const QDateTime& time,
                      bool openAtCanvasSize) {
    try {
        Row row{file, Cp949Text::truncated(kind, OpenWidth),
                Cp949Text::truncated(dateText(time), DateWidth), openAtCanvasSize};
        beginInsertRows({}, 0, 0);
        m_rows.prepend(std::move(row));
        endInsertRows();
        // Told always: row 0 is a new record even when it was current before.
        m_current = 0;
        Q_EMIT currentRowChanged(0);
    } catch (...) {
        // A failed entry is dropped silently; the open or save that asked for it has happened.
    }
}

void MemoryDB::setCurrentRow(int index) {
    if (index < 0 || index >= count() || index == m_current)
        return;
    m_current = index;
    Q_EMIT currentRowChanged(index);
}

bool MemoryDB::deleteCurrentRow() {
    return removeRows(m_current, 1);
}

bool MemoryDB::removeRows(int row, int rows, const QModelIndex& parent) {
    if (parent.isValid() || row < 0 || rows <= 0 || row + rows > count())
        return false;
    beginRemoveRows({}, row, row + rows - 1);
    m_rows.remove(row, rows);
    endRemoveRows();
    // The row that followed the deleted ones becomes current, or the new last row. Told always:
    // the current row may keep its number yet be another record.
    if (m_current >= row + rows)
        m_current -= rows;
    else if (m_current >= row)
        m_current = std::min(row, count() - 1);
    Q_EMIT currentRowChanged(m_current);
    return true;
}

int MemoryDB::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int MemoryDB::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant MemoryDB::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count() || role != Qt::DisplayRole)
        return {};
    const Row& r = m_rows.at(index.row());
    switch (index.column()) {
    case 0:
        return r.mFile;
    case 1:
        return r.mOpen;
    case 2:
        return r.mDate;
    }
    return {};
}
