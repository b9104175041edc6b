#pragma once

#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

namespace parlo {

// The key of a recording row and the name of its audio file: a random UUID (version 4) in the
// usual 36-character form.
class RecordingId {
public:
    RecordingId() = default;
    explicit RecordingId(QString id) : id_(std::move(id)) {}

    static RecordingId generate();

    const QString& id() const { return id_; }
    QString toString() const { return QStringLiteral("RecordingId{id: ") + id_ + QLatin1Char('}'); }

    friend bool operator==(const RecordingId&, const RecordingId&) = default;

private:
    QString id_;
};

// The recording's identifier towards the backend.
class CloudRecordingId {
public:
    CloudRecordingId() = default;
    explicit CloudRecordingId(QString cloudRecordingId) : id_(std::move(cloudRecordingId)) {}

    const QString& cloudRecordingId() const { return id_; }
    QString toString() const {
        return QStringLiteral("CloudRecordingId{cloudRecordingId: ") + id_ + QLatin1Char('}');
    }

    friend bool operator==(const CloudRecordingId&, const CloudRecordingId&) = default;

private:
    QString id_;
};

// One signed-in run of the application.
class AppSessionId {
public:
    AppSessionId() = default;
    explicit AppSessionId(qint64 id) : id_(id) {}

    qint64 id() const { return id_; }
    QString toString() const {
        return QStringLiteral("AppSessionId{id: ") + QString::number(id_) + QLatin1Char('}');
    }

    friend bool operator==(const AppSessionId&, const AppSessionId&) = default;

private:
    qint64 id_ = 0;
};

inline size_t qHash(const RecordingId& value, size_t seed = 0) {
    return ::qHash(value.id(), seed);
}
inline size_t qHash(const CloudRecordingId& value, size_t seed = 0) {
    return ::qHash(value.cloudRecordingId(), seed);
}
inline size_t qHash(const AppSessionId& value, size_t seed = 0) {
    return ::qHash(value.id(), seed);
}

}  // namespace parlo
