#pragma once

#include "tamber_utils/reactive/data_subject.h"

#include <QList>
#include <QWidget>

namespace parlo {

// The 48 × 48 level square inside the record button: a green-to-red gradient covered from the
// bottom by a dark grey bar whose height follows the latest display value (0 to 1).
class ParloAudioVuMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 48;

    explicit ParloAudioVuMeter(const tamber::DataSubject<QList<double>>& levels,
                               QWidget* parent = nullptr);

    double value() const { return value_; }
    QSize sizeHint() const override { return QSize(kSize, kSize); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0;
};

}  // namespace parlo
