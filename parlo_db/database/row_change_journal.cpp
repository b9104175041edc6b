/*
 * Appends each reported row change or whole-table change to a bounded deque while counting
 * positions, so rowsSince can turn a position into an index. Past capacity the oldest change is
 * dropped, and positions before it can no longer be answered.
 */
#include "parlo_db/database/row_change_journal.h"

#include <QAnyStringView>

namespace parlo {

void RowChangeJournal::addRow(QUtf8StringView table, qint64 rowid) {
    // The writes of a job mostly touch one table: share its name instead of copying it per row.
    if (!changes_.empty() && QAnyStringView::compare(changes_.back().table, table) == 0) {
        add({changes_.back().table, rowid, false});
    } else {
        add({table.toString(), rowid, false});
    }
}

void RowChangeJournal::addWholeTable(const QString& table) {
    add({table, 0, true});
}

void RowChangeJournal::add(Change change) {
    changes_.push_back(std::move(change));
    ++next_;
    if (static_cast<qsizetype>(changes_.size()) > capacity_) {
        changes_.pop_front();
    }
}

std::optional<QSet<qint64>> RowChangeJournal::rowsSince(const QString& table, quint64 from,
                                                        qsizetype limit) const {
    const quint64 oldest = next_ - changes_.size();
    // With capacity 4096 after 5000 changes, oldest is 904: from 900 was forgotten, from 5000
    // yields an empty set, and anything above 5000 names a change that has not happened.
    if (from < oldest || from > next_) {
        return std::nullopt;
    }
    QSet<qint64> rows;
    for (auto change = changes_.begin() + static_cast<qsizetype>(from - oldest);
         change != changes_.end(); ++change) {
        // A whole-table change with an empty name covers every table, so it spoils any query.
        if (change->wholeTable && (change->table.isEmpty() || change->table == table)) {
            return std::nullopt;
        }
        if (change->table == table) {
            rows.insert(change->rowid);
            if (rows.size() > limit) {
                return std::nullopt;
            }
        }
    }
    return rows;
}

}  // namespace parlo
