#pragma once

#include <QPointer>
#include <QWidget>

namespace parlo {

class AuthenticatedDesktopContainer;
class RecordingDetailsBloc;
class RecordingDetailsContent;
class RecordingDetailsController;

// The page of one stored recording: listen, save the file, correct the transcript and release
// it for training. Shows a progress indicator until the recording is loaded.
//
// However the page is left (its back action, "done", the header's home, settings, feedback or
// account, signing out), it goes with the navigation state, and its end closes the opened
// recording: playback stops and a pending transcript edit is written.
class RecordingDetailsPage : public QWidget {
    Q_OBJECT
public:
    // Build it inside the signed-in app's providers (pass its parent).
    explicit RecordingDetailsPage(QWidget* parent);
    ~RecordingDetailsPage() override;

    AuthenticatedDesktopContainer* container() const { return container_; }
    // Null while no recording is loaded.
    RecordingDetailsContent* content() const;

private:
    void showController(RecordingDetailsController* controller);
    void leave();

    QPointer<RecordingDetailsBloc> bloc_;
    AuthenticatedDesktopContainer* container_;
    QWidget* host_;
    QPointer<RecordingDetailsContent> content_;
    QWidget* shown_ = nullptr;
    RecordingDetailsController* shownController_ = nullptr;
};

}  // namespace parlo
