#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>

// The in-memory file list: every open and save of this run, newest first. It lives only while
// the program runs. Columns 0 to 2 are `mFile`, `mOpen` and `mDate`; `pMenu1` is kept per row
// but not shown.
class MemoryDB : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QString mFile;
        QString mOpen;
        QString mDate;
        bool pMenu1 = true;
    };

    // Field widths in code-page-949 bytes. The path is kept whole: a cut path could never be
    // reopened.
    static constexpr int OpenWidth = 20;
    static constexpr int DateWidth = 30;

    using QAbstractTableModel::QAbstractTableModel;

    void Open();
    void Close();
    bool Active() const { return m_active; }

    // Adds a row at the top and makes it current; any failure leaves the table as it was.
    void append(const QString& file, const QString& kind, const QDateTime& time,
                bool openAtCanvasSize);
    // The date text of the user's regional settings: the short date, then the long time unless
    // the time is exactly midnight.
    static QString dateText(const QDateTime& time);

    int count() const { return int(m_rows.size()); }
    const Row& row(int index) const { return m_rows.at(index); }
    int currentRow() const { return m_current; }
    void setCurrentRow(int index);
    bool deleteCurrentRow();

    int rowCount(const QModelIndex& parent = {}) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The current row moved: by an append, a deletion or setCurrentRow; -1 when empty.
    void currentRowChanged(int row);

private:
    QList<Row> m_rows;
    int m_current = -1;
    bool m_active = false;
};
