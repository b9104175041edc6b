#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace parlo::devserver {

// A failure asked for at one exact path: an error answer, a late answer, or a late error.
struct Fault {
    QString path;
    QByteArray method;  // empty for any method
    std::optional<int> status;
    std::chrono::milliseconds delay{0};

    // {"path", "method"?, "status"?, "delay_ms"?}: the form the control endpoint takes.
    QJsonObject toJson() const;
};

// The form of --fault: "[METHOD ]PATH=ANSWER", where ANSWER is a status ("503"), a delay
// ("delay:3000", in milliseconds) or both ("503,delay:3000"). nullopt with `error` set for
// anything else.
std::optional<Fault> parseFault(const QString& text, QString* error);
std::optional<Fault> faultFromJson(const QJsonObject& json, QString* error);

// The faults in force, at most one per path and method.
class FaultTable {
public:
    // Replaces the fault at the same path and method.
    void add(const Fault& fault);
    void clear() { faults_.clear(); }
    // The fault for this request: one for its method before one for any method.
    std::optional<Fault> find(const QByteArray& method, const QString& path) const;
    const QList<Fault>& faults() const { return faults_; }

private:
    QList<Fault> faults_;
};

}  // namespace parlo::devserver
