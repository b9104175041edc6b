#include "parlo_db/database/watched_recording_list.h"

#include "parlo_db/database/stored_rows.h"

#include <algorithm>

namespace parlo {
namespace {

const QString kRecordings = QStringLiteral("recordings");

// Beyond this many changed rows one full read costs less than reading them one by one.
constexpr qsizetype kMaxChangedRows = 64;

// rowid and created_at come first: they place the row; the record follows from column 2.
const QString kSessionRows = QStringLiteral(
                                 "SELECT rowid, \"created_at\", %1 FROM \"recordings\" WHERE "
                                 "\"session_id\" = ? ORDER BY \"created_at\" ASC, rowid ASC;")
                                 .arg(kRecordingColumns);
const QString kAllRows = QStringLiteral(
                             "SELECT rowid, \"created_at\", %1 FROM \"recordings\" "
                             "ORDER BY \"created_at\" ASC, rowid ASC;")
                             .arg(kRecordingColumns);
const QString kSessionRow = QStringLiteral(
                                "SELECT rowid, \"created_at\", %1 FROM \"recordings\" WHERE "
                                "rowid = ? AND \"session_id\" = ?;")
                                .arg(kRecordingColumns);
const QString kAnyRow =
    QStringLiteral("SELECT rowid, \"created_at\", %1 FROM \"recordings\" WHERE rowid = ?;")
        .arg(kRecordingColumns);

}  // namespace

WatchedRecordingList::WatchedRecordingList(std::optional<AppSessionId> sessionId)
    : sessionId_(std::move(sessionId)) {}

std::vector<SqlValue> WatchedRecordingList::arguments(std::optional<qint64> rowid) const {
    std::vector<SqlValue> out;
    if (rowid) {
        out.emplace_back(*rowid);
    }
    if (sessionId_) {
        out.emplace_back(sessionId_->id());
    }
    return out;
}

QList<Recording> WatchedRecordingList::read(SqlSession& session) {
    try {
        std::optional<QSet<qint64>> changed;
        if (mark_) {
            changed = session.changedRowsSince(kRecordings, *mark_, kMaxChangedRows);
        }
        // Taken before reading: whatever changes from here on is read next time.
        const SqlChangeMark mark = session.changeMark();
        if (changed) {
            apply(session, *changed);
        } else {
            readAll(session);
        }
        mark_ = mark;
        return recordings_;
    } catch (...) {
        // A list half applied is no base for the next change.
        mark_.reset();
        recordings_.clear();
        places_.clear();
        throw;
    }
}

void WatchedRecordingList::readAll(SqlSession& session) {
    QList<Recording> recordings;
    std::vector<Place> places;
    session.forEachRow(
        sessionId_ ? kSessionRows : kAllRows, arguments(std::nullopt), [&](const SqlRowView& row) {
            places.push_back({row.integer(1, "created_at"), row.integer(0, "rowid")});
            recordings.append(readRecording(row, 2));
        });
    recordings_ = std::move(recordings);
    places_ = std::move(places);
}

void WatchedRecordingList::apply(SqlSession& session, const QSet<qint64>& rowids) {
    if (rowids.isEmpty()) {
        return;
    }
    // The changed rows as they are now; a deleted row, or one of another session, yields none.
    std::vector<std::pair<Place, Recording>> current;
    for (const qint64 rowid : rowids) {
        session.forEachRow(sessionId_ ? kSessionRow : kAnyRow, arguments(rowid),
                           [&current](const SqlRowView& row) {
                               current.emplace_back(
                                   Place{row.integer(1, "created_at"), row.integer(0, "rowid")},
                                   readRecording(row, 2));
                           });
    }

    // Their old entries go: by rowid, and by id for a row that now lives under another rowid.
    const QList<Recording>& old = std::as_const(recordings_);
    std::vector<qsizetype> stale;
    for (qsizetype i = 0; i < old.size(); ++i) {
        const bool replaced = std::any_of(current.begin(), current.end(), [&](const auto& row) {
            return row.second.id == old[i].id;
        });
        if (replaced || rowids.contains(places_[static_cast<size_t>(i)].rowid)) {
            stale.push_back(i);
        }
    }
    for (auto i = stale.rbegin(); i != stale.rend(); ++i) {
        recordings_.removeAt(*i);  // the first change copies the shared list, once
        places_.erase(places_.begin() + *i);
    }

    for (auto& [place, recording] : current) {
        const auto at = std::upper_bound(places_.begin(), places_.end(), place);
        const auto index = at - places_.begin();
        places_.insert(at, place);
        recordings_.insert(index, std::move(recording));
    }
}

}  // namespace parlo
