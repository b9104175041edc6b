#pragma once

#include "devserver/dev_store.h"
#include "devserver/http/http_server.h"
#include "devserver/sign_in_form_tokens.h"
#include "devserver/transcription_engine.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace parlo::devserver {

// The auth service and transcription backend contract, kept in memory. Every answer outside
// 2xx carries {"error": {"code", "message"}}.
class DevService {
public:
    explicit DevService(std::unique_ptr<TranscriptionEngine> engine);
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    HttpResponse handle(const HttpRequest& request);
    // The answer to a request that is refused whatever its body, from its head alone: an
    // operation for a signed-in user without a valid session. Nothing when it may go on.
    std::optional<HttpResponse> refuseBeforeBody(const HttpRequest& head);

    // Keeps everything in this SQLite file from now on, after loading what it holds. False
    // with `error` set when the file cannot be used.
    bool openDatabase(const QString& path, QString* error);

    void setSessionLifetimeSeconds(qint64 seconds) { sessionLifetimeSeconds_ = seconds; }
    // How long after its expiry a session can still be renewed.
    void setRenewalGraceSeconds(qint64 seconds) { renewalGraceSeconds_ = seconds; }
    // Larger audio uploads are refused with 413 before they are decoded.
    void setMaxAudioBytes(qint64 bytes) { maxAudioBytes_ = bytes; }
    TranscriptionEngine& engine() { return *engine_; }

    // Inspection and control for tests and tooling.
    // Off by default: a long-running server should not keep every upload.
    void setRecordRequests(bool record) { recordRequests_ = record; }
    const QList<HttpRequest>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    const QList<DevSubmission>& submissions() const { return submissions_; }
    const QList<DevFeedback>& feedback() const { return feedback_; }
    const QStringList& passwordResetRequests() const { return passwordResetRequests_; }
    std::optional<DevUser> userByEmail(const QString& email) const;
    // The user with this address when `password` is theirs.
    std::optional<DevUser> userWithPassword(const QString& email, const QString& password) const;
    // Moves the expiry of the session with this token; false when there is none.
    bool setSessionExpiry(const QString& token, const tamber::rest::Instant& expiresAt);
    std::optional<DevSession> sessionByToken(const QString& token) const;

private:
    struct Route;
    static const Route* findRoute(const QString& path);

    HttpResponse signUp(const HttpRequest& request);
    HttpResponse signIn(const HttpRequest& request);
    HttpResponse refreshSession(const HttpRequest& request);
    HttpResponse requestPasswordReset(const HttpRequest& request);
    // Operations for a signed-in user.
    HttpResponse getUser(DevUser& user, const HttpRequest& request);
    HttpResponse getUserSettings(DevUser& user, const HttpRequest& request);
    HttpResponse updateUserSettings(DevUser& user, const HttpRequest& request);
    HttpResponse submitFeedback(DevUser& user, const HttpRequest& request);
    HttpResponse transcribe(DevUser& user, const HttpRequest& request);
    HttpResponse submitForTraining(DevUser& user, const HttpRequest& request);

    HttpResponse oauth2SignIn(const HttpRequest& request, const QString& provider);

    struct GrantedSession {
        DevSession session;
        QString token;
    };
    GrantedSession createSession(const DevUser& user);
    HttpResponse grantSession(const DevUser& user);
    DevUser& addUser(const QString& name, const QString& email, const QString& password);
    // The user of a valid, unexpired bearer token; nullptr otherwise.
    DevUser* authenticate(const HttpRequest& request, bool allowExpired, QString* token);

    std::unique_ptr<TranscriptionEngine> engine_;
    qint64 maxAudioBytes_ = 64LL * 1024 * 1024;
    qint64 sessionLifetimeSeconds_ = 7 * 24 * 3600;
    qint64 renewalGraceSeconds_ = 7 * 24 * 3600;
    QHash<QString, DevUser> usersById_;
    // Keyed by the SHA-256 of the token: the tokens themselves are never stored.
    QHash<QString, DevSession> sessionsByTokenHash_;
    DevStore store_;
    QList<DevSubmission> submissions_;
    QList<DevFeedback> feedback_;
    QStringList passwordResetRequests_;
    SignInFormTokens signInFormTokens_;
    QList<HttpRequest> requests_;
    bool recordRequests_ = false;
    // Runs the engine, one upload at a time, off the thread that serves HTTP. Destroyed before
    // the engine: waits for the upload in progress.
    QThreadPool recognition_;
};

HttpResponse errorResponse(int status, const QString& code, const QString& message);

}  // namespace parlo::devserver
