#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace parlo {

// The time and the wake-up that schedule the periodic update check; tests drive their own.
class UpdateClock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    using TimePoint = std::chrono::system_clock::time_point;

    virtual TimePoint now() const = 0;
    // Emits due() once, `delay` from now; replaces an earlier wake-up.
    virtual void wakeAfter(std::chrono::milliseconds delay) = 0;

Q_SIGNALS:
    void due();
};

class SystemUpdateClock : public UpdateClock {
    Q_OBJECT
public:
    explicit SystemUpdateClock(QObject* parent = nullptr);
    TimePoint now() const override { return std::chrono::system_clock::now(); }
    void wakeAfter(std::chrono::milliseconds delay) override;

private:
    QTimer timer_;
};

}  // namespace parlo
