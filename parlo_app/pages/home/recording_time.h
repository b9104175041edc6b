#pragma once

#include "tamber_utils/reactive/data_subject.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace parlo {

// Whole minutes and remaining whole seconds, two digits each: 75 s gives "01:15".
QString recordingTimeText(std::chrono::milliseconds elapsed);

// The recording time of the bar: a dot (red while recording, else grey) and the stopwatch's
// time, read again on every frame while the view is shown.
class RecordingTime : public QWidget {
    Q_OBJECT
public:
    using Elapsed = std::function<std::chrono::milliseconds()>;
    RecordingTime(Elapsed elapsed, const tamber::DataSubject<bool>& isRecording,
                  QWidget* parent = nullptr);
    ~RecordingTime() override;

    QString text() const { return text_; }
    bool isTicking() const { return ticker_ != nullptr; }
    QColor dotColor() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void refresh();

    Elapsed elapsed_;
    bool recording_ = false;
    QString text_ = QStringLiteral("00:00");
    std::unique_ptr<QTimer> ticker_;
};

}  // namespace parlo
