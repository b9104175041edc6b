#pragma once

#include <QSet>
#include <QString>
#include <QUtf8StringView>

#include <deque>
#include <optional>

namespace parlo {

// The recent row changes of one connection in the order they happened: a table and a rowid, as
// SQLite's update hook reports them, or a change of a whole table whose rows were not reported.
// It remembers a bounded number of changes; what is older is forgotten.
class RowChangeJournal {
public:
    explicit RowChangeJournal(qsizetype capacity = 4096) : capacity_(capacity) {}

    // The position of the next change; changes since a position are asked for with it.
    quint64 position() const { return next_; }

    void addRow(QUtf8StringView table, qint64 rowid);
    // An empty table name stands for every table.
    void addWholeTable(const QString& table);

    // The rowids of `table` changed at `from` or later; none when a change of the whole table
    // came in between, when there are more than `limit` of them, or when they are forgotten.
    std::optional<QSet<qint64>> rowsSince(const QString& table, quint64 from,
                                          qsizetype limit) const;

private:
    struct Change {
        QString table;
        qint64 rowid = 0;
        bool wholeTable = false;
    };
    void add(Change change);

    qsizetype capacity_;
    std::deque<Change> changes_;  // positions next_ - changes_.size() up to next_ - 1
    quint64 next_ = 0;
};

}  // namespace parlo
