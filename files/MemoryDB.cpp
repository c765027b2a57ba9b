#include "files/MemoryDB.h"

#include "files/Cp949Text.h"

#include <QLocale>

void MemoryDB::Open() {
    mActive = true;
}

void MemoryDB::Close() {
    // Closing discards every row.
    beginResetModel();
    mRows.clear();
    mCurrent = -1;
    endResetModel();
    mActive = false;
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
        Row row{file, Cp949Text::truncated(kind, mOpenWidth),
                Cp949Text::truncated(dateText(time), mDateWidth), openAtCanvasSize};
        beginInsertRows({}, 0, 0);
        mRows.prepend(std::move(row));
        mCurrent = 0;
        endInsertRows();
    } catch (...) {
        // A failed entry is dropped silently; the open or save that asked for it has happened.
    }
}

void MemoryDB::setCurrentRow(int index) {
    if (index >= 0 && index < count())
        mCurrent = index;
}

bool MemoryDB::deleteCurrentRow() {
    if (mCurrent < 0 || mCurrent >= count())
        return false;
    beginRemoveRows({}, mCurrent, mCurrent);
    mRows.removeAt(mCurrent);
    endRemoveRows();
    if (mCurrent >= count())
        mCurrent = count() - 1;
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
    const Row& r = mRows.at(index.row());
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
