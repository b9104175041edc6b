#pragma once

#include <QPointer>
#include <QWidget>

namespace tamber {
class StyledTextArea;
}

namespace parlo {

class RecordingDetailsController;
struct Recording;

// "Erstellt am 03. März 2025, 14:05, Dauer: 1500 ms" in the date locale of the settings.
QString recordingInfoText(const Recording& recording);

// What the details page shows of one opened recording: the audio with its player and the
// download, the info line, the transcript being edited and the training release.
class RecordingDetailsContent : public QWidget {
    Q_OBJECT
public:
    explicit RecordingDetailsContent(RecordingDetailsController& controller,
                                     QWidget* parent = nullptr);

    tamber::StyledTextArea* transcript() const { return transcript_; }

Q_SIGNALS:
    // "Done" after a successful submission for training.
    void doneRequested();

private:
    QWidget* playerCard();

    QPointer<RecordingDetailsController> controller_;
    tamber::StyledTextArea* transcript_ = nullptr;
};

}  // namespace parlo
