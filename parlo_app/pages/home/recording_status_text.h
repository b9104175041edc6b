#pragma once

#include "parlo_app/blocs/dictation/dictation_types.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QLabel;

namespace parlo {

// What the bar says for a status; empty for `initial`.
QString recordingStatusText(DictationRecordingStatus status);
// The explanation the error modal gives.
QString recordingErrorMessage(const std::optional<TranscribeError>& error);

// An icon turning once every two seconds for as long as it is shown.
class RotatingIcon : public QWidget {
    Q_OBJECT
public:
    RotatingIcon(QString name, int size, QWidget* parent = nullptr);
    bool isTurning() const { return turn_.state() == QAbstractAnimation::Running; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    int size_;
    QVariantAnimation turn_;
    QPixmap pixmap_;
    QColor pixmapColor_;
};

// The status text of the bar. While converting, a turning refresh icon stands before it; after
// an error it is red and a click explains the error in a modal.
class RecordingStatusText : public QWidget {
    Q_OBJECT
public:
    RecordingStatusText(const tamber::DataSubject<DictationRecordingStatus>& status,
                        const tamber::DataSubject<std::optional<TranscribeError>>& error,
                        QWidget* parent = nullptr);

    QString text() const { return text_; }
    RotatingIcon* turningIcon() const { return icon_; }
    bool isError() const { return status_ == DictationRecordingStatus::error; }
    // Opens the modal that explains the last error.
    void explainError();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStatus(DictationRecordingStatus status);
    void applyColor();
    // The text cut with an ellipsis where the bar is narrow (the small window).
    void elide();

    const tamber::DataSubject<std::optional<TranscribeError>>& error_;
    DictationRecordingStatus status_ = DictationRecordingStatus::initial;
    QString text_;
    QLabel* label_;
    RotatingIcon* icon_ = nullptr;
};

}  // namespace parlo
