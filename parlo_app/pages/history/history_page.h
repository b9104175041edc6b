#pragma once

#include <QWidget>

namespace parlo {

class AuthenticatedDesktopContainer;
class HistorySliverList;
class RecordingContainer;

// All stored dictations of this run, newest at the bottom next to the recording bar, so the
// user can keep dictating while reading. The in-window hotkey works on it. Build it inside the
// signed-in app's providers.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPage(QWidget* parent);

    AuthenticatedDesktopContainer* frame() const { return frame_; }
    HistorySliverList* list() const { return list_; }
    RecordingContainer* recordingBar() const { return bar_; }

private:
    AuthenticatedDesktopContainer* frame_;
    HistorySliverList* list_;
    RecordingContainer* bar_;
};

}  // namespace parlo
