#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace tamber {

// A live subscription to a DataSubject or Stream. Move-only; cancels itself when destroyed.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    // Stops delivery; later calls do nothing.
    void cancel() {
        if (auto cancel = std::exchange(cancel_, {})) {
            cancel();
        }
    }
    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// Keeps subscriptions alive exactly as long as a QObject: a widget that dies stops listening.
class SubscriptionBag : public QObject {
    Q_OBJECT
public:
    explicit SubscriptionBag(QObject* owner) : QObject(owner) {}
    void add(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }

private:
    std::vector<Subscription> subscriptions_;
};

// Ties `subscription` to the lifetime of `owner`.
void keepWhileAlive(QObject* owner, Subscription subscription);

}  // namespace tamber
