#pragma once

#include "parlo_db/database/records.h"

#include <QWidget>

class QLabel;

namespace tamber {
class HoverPopup2;
}

namespace parlo {

// One stored dictation in a list: its text (the edited one when there is one) on a card. A
// click copies the text; while the pointer is over it, its date shows above and its actions
// (send for training, copy, delete) below. Build it inside the signed-in app's providers.
class RecordingTile : public QWidget {
    Q_OBJECT
public:
    RecordingTile(Recording recording, QWidget* parent);

    // The height a tile `width` wide needs for `text`, measured the way its label wraps it,
    // without building a tile. `inherited` is the font the tile would inherit from its parent.
    // The same lines, and so the same height, hold for every width from `narrowest` to `width`.
    struct Measure {
        int height = 0;
        int narrowest = 0;
    };
    static Measure measure(const QString& text, int width, const QFont& inherited);

    const Recording& recording() const { return recording_; }
    // Shows a newer state of the same row; the card is only touched where something changed.
    void setRecording(const Recording& recording);

    QString text() const;
    bool isHighlighted() const { return highlighted_; }
    tamber::HoverPopup2* hoverPopup() const { return hover_; }

    // The actions; each first closes the pop-ups.
    void copy();
    void send();
    void remove();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildDateLabel(QWidget* parent) const;
    QWidget* buildActions(QWidget* parent);
    void setHighlighted(bool highlighted);

    Recording recording_;
    QWidget* card_;
    QLabel* text_;
    tamber::HoverPopup2* hover_;
    bool highlighted_ = false;
};

}  // namespace parlo
