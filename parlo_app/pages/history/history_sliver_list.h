#pragma once

#include "parlo_db/database/records.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractScrollArea;
class QLabel;

namespace parlo {

class RecordingTile;

// The stored dictations of one app session (all when none is given) as tiles, oldest at the
// top and the newest at the bottom. Follows the database by recording id: a changed row
// touches only its own tile, a new row adds its height.
//
// Thousands of rows stay cheap: the list takes its full height from the rows' measured text
// heights, but holds tiles only for the rows in and near the visible part of the scroll area
// it sits in (all rows when it sits in none). Build it inside the signed-in app's providers.
class HistorySliverList : public QWidget {
    Q_OBJECT
public:
    HistorySliverList(std::optional<AppSessionId> sessionId, QWidget* parent);
    ~HistorySliverList() override;

    // The tiles that exist, top to bottom.
    QList<RecordingTile*> tiles() const;
    bool showsEmptyText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A list from the database has been shown.
    void shown(int count);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    struct Row {
        Recording recording;
        QString text;
        // Slot heights (tile and gap) for ranges of list widths; a text change starts a new row.
        struct Height {
            int narrowest;
            int widest;
            int height;
        };
        mutable QList<Height> heights;
    };

    void showRows(const QList<Recording>& rows);
    // Make `rows` the list's rows and return the first row whose top or height may have
    // changed: updateRows when every row keeps its place, replaceRows for any change.
    qsizetype updateRows(const QList<Recording>& rows);
    qsizetype replaceRows(const QList<Recording>& rows);
    int rowHeight(const Row& row, int width) const;
    // Row tops at the current width, from `from` on.
    void placeRows(qsizetype from);
    // Creates the tiles the visible region needs, drops the others, places all.
    void updateTiles();
    // The part of this list the user can see, in its coordinates, grown by some overscan.
    QRect liveRegion() const;
    void followScrollArea();
    // Tells the layouts around that the list's height changed.
    void heightChanged();
    void dropTile(RecordingTile* tile);
    // A spare tile given `recording`, or a new one.
    RecordingTile* takeTile(const Recording& recording);

    QLabel* empty_;
    QList<Row> rows_;
    QList<int> tops_;  // rows_.size() + 1 entries at placedWidth_
    int placedWidth_ = -1;
    QHash<RecordingId, qsizetype> indexById_;
    QHash<RecordingId, RecordingTile*> tilesById_;
    QList<RecordingTile*> spare_;  // outside this list's rectangle, waiting for a row
    QPointer<QAbstractScrollArea> scrollArea_;
    QList<QPointer<QWidget>> watched_;  // the chain from the scroll area's viewport to us
};

}  // namespace parlo
