#pragma once

#include "parlo_db/database/records.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace parlo {

class RecordingTile;

// The stored dictations of one app session (all when none is given) as tiles, oldest at the
// top and the newest at the bottom. Follows the database: a changed list moves, adds and
// removes tiles by recording id and keeps the others as they are. Build it inside the
// signed-in app's providers.
class HistorySliverList : public QWidget {
    Q_OBJECT
public:
    HistorySliverList(std::optional<AppSessionId> sessionId, QWidget* parent);

    // Top to bottom.
    QList<RecordingTile*> tiles() const;
    bool showsEmptyText() const;

Q_SIGNALS:
    // A list from the database has been shown.
    void shown(int count);

private:
    void showRows(const QList<Recording>& rows);

    QLabel* empty_;
    QWidget* tilesArea_;
    QVBoxLayout* tilesLayout_;
    QHash<RecordingId, RecordingTile*> tilesById_;
};

}  // namespace parlo
