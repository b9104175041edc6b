#pragma once

#include <QWidget>

namespace parlo {

class AudioRecordButton;
class AudioRecordStatusContainer;

// The recording bar of the home and history pages: optionally a button to the history, the
// status area and the record button. Build it inside the signed-in app's providers.
class RecordingContainer : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool historyButton = false;
    };
    RecordingContainer(Options options, QWidget* parent);

    QWidget* historyButton() const { return historyButton_; }
    AudioRecordStatusContainer* statusArea() const { return status_; }
    AudioRecordButton* recordButton() const { return button_; }

private:
    QWidget* historyButton_ = nullptr;
    AudioRecordStatusContainer* status_;
    AudioRecordButton* button_;
};

// The bar on a card with 8 around it, as the pages below a list show it.
QWidget* recordingBarCard(QWidget* parent);

}  // namespace parlo
