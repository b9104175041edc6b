#pragma once

#include "parlo_db/database/records.h"
#include "parlo_db/database/sql_session.h"

#include <QList>

#include <optional>
#include <vector>

namespace parlo {

// The rows of one app session (all rows without one), oldest first, kept from one read to the
// next. After a change it reads only the rows the connection changed and puts them in place in
// the previous list; it reads everything when it cannot know what changed. The result is the
// list a full read gives. Used by one watched query at a time, on the worker thread only.
class WatchedRecordingList {
public:
    explicit WatchedRecordingList(std::optional<AppSessionId> sessionId);

    QList<Recording> read(SqlSession& session);

private:
    // Where a row stands in the list: the list's order.
    struct Place {
        qint64 createdAt = 0;
        qint64 rowid = 0;
        friend auto operator<=>(const Place&, const Place&) = default;
    };

    void readAll(SqlSession& session);
    void apply(SqlSession& session, const QSet<qint64>& rowids);
    std::vector<SqlValue> arguments(std::optional<qint64> rowid) const;

    std::optional<AppSessionId> sessionId_;
    std::optional<SqlChangeMark> mark_;  // none until the first full read
    QList<Recording> recordings_;        // shared with the last result until it changes
    std::vector<Place> places_;          // one per recording, in the same order
};

}  // namespace parlo
