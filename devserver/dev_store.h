#pragma once

#include "tamber_rest/instant.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace parlo::devserver {

// What the devserver keeps: in memory, and in its database file when it has one.

struct DevUser {
    QString id;
    QString name;
    QString email;
    QByteArray salt;
    QByteArray passwordHash;  // PBKDF2-HMAC-SHA256
    tamber::rest::Instant createdAt;
    tamber::rest::Instant updatedAt;
    bool useRecordingsForTraining = false;
};

struct DevSession {
    QString id;
    QString userId;
    tamber::rest::Instant expiresAt;
};

struct DevSubmission {
    QString trainingId;
    QString userId;
    QString model;
    QString generatedText;
    std::optional<QString> userEditedText;
    QString transcriptRequestedAt;
    QString fileName;
    QByteArray contentType;
    QByteArray audio;
};

struct DevFeedback {
    QString id;
    QString userId;
    QString category;
    qint64 rating = 0;
    QString feedback;
    QString createdAt;
};

// The devserver's SQLite file. Nothing is written before open(); from then on each change is
// written at once, so the file survives a killed server.
class DevStore {
public:
    struct Contents {
        QList<DevUser> users;
        QHash<QString, DevSession> sessionsByTokenHash;
        QList<DevSubmission> submissions;
        QList<DevFeedback> feedback;
    };

    DevStore() = default;
    ~DevStore();
    DevStore(const DevStore&) = delete;
    DevStore& operator=(const DevStore&) = delete;

    // Opens the file, creating its tables, and returns what it holds; nothing, with `error`
    // set, when the file cannot be used.
    std::optional<Contents> open(const QString& path, QString* error);

    void saveUser(const DevUser& user);
    void saveSession(const QString& tokenHash, const DevSession& session);
    void addSubmission(const DevSubmission& submission);
    void addFeedback(const DevFeedback& feedback);

private:
    void write(const char* what, const QString& statement, const QVariantList& values);

    QString connectionName_;  // empty until open() succeeds
};

}  // namespace parlo::devserver
