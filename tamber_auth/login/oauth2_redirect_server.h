#pragma once

#include "tamber_utils/utils/html_escape.h"

#include "tamber_auth/session/auth_session.h"
#include "tamber_http/request_reader.h"
#include "tamber_utils/async/one_shot.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace tamber {

// Failures of the redirect receiver: a port that cannot be bound, a second start(), or a
// sign-on the browser reported as failed.
class OAuth2RedirectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Receives the final browser redirect of a single sign-on on 127.0.0.1 at a port the system
// picks. Each instance serves one attempt: its callback URL carries a one-time random "state"
// and only a callback presenting that state may complete the sign-on, so no other page or
// process can push a session of its own choosing into the app.
//
// A successful callback is answered with a redirect to "/done", which shows the result page, so
// the URL with the session token in it does not stay in the browser's history. The first
// callback that decides the outcome wins; later ones are refused.
class OAuth2RedirectServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        // A request line plus headers above this size is refused.
        qsizetype maxHeaderBytes = 8 * 1024;
        // A request that has not fully arrived by then is answered 408. Also how long a
        // successful sign-on waits for the browser to fetch the result page before it
        // completes without it.
        std::chrono::milliseconds requestTimeout{10'000};
        // From the success page to the completion, so that the browser has the page before
        // the server goes away.
        std::chrono::milliseconds completionDelay{500};
        // Connections open at once; one more is closed as soon as it arrives.
        qsizetype maxConnections = 16;
    };

    explicit OAuth2RedirectServer(QObject* parent = nullptr);
    explicit OAuth2RedirectServer(Options options, QObject* parent = nullptr);
    ~OAuth2RedirectServer() override;

    // Listens and yields "http://127.0.0.1:PORT/callback?state=...".
    // Throws OAuth2RedirectError("Server already running") while listening.
    QCoro::Task<QString> start();
    // Closes the listener at once and drops open connections. Nothing when not listening.
    QCoro::Task<> stop();

    bool isListening() const;
    bool isCompleted() const { return completed_; }
    // The session the sign-on completed with; nothing before completion or after a failure.
    const std::optional<AuthSession>& completedSession() const { return session_; }

    // The sign-on's outcome: the session, or OAuth2RedirectError for a failed sign-on, or
    // OAuth2RedirectError("Sign-on abandoned") when the receiver goes away first. Waits until
    // the sign-on completes.
    QCoro::Task<AuthSession> completion();

Q_SIGNALS:
    // Emitted once, after the outcome is set.
    void completed();

private:
    struct Connection {
        http::RequestReader reader;
        bool answered = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void handleRequest(QTcpSocket* socket, const http::Request& request);
    void handleCallback(QTcpSocket* socket, const QByteArray& query);
    void handleDone(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& body,
                const QByteArray& contentType = "text/plain; charset=utf-8",
                const http::HeaderList& extraHeaders = {});
    void answerFailurePage(QTcpSocket* socket, const QString& errorText);
    void complete(std::optional<AuthSession> session, const QString& error);
    OneShot<AuthSession>::Result awaitOutcome();
    void close();
    bool stateMatches(const QString& presented) const;
    QByteArray origin() const;

    Options options_;
    QTcpServer* server_ = nullptr;
    QString state_;
    quint16 port_ = 0;
    QHash<QTcpSocket*, Connection> connections_;

    // A successful callback decides the outcome; the sign-on completes once the browser has
    // the result page, or when it never asks for it.
    std::optional<AuthSession> decidedSession_;
    bool pageServed_ = false;
    QTimer completionTimer_;

    bool completed_ = false;
    std::optional<AuthSession> session_;
    QString error_;
    // One per waiting completion(); dropped unsettled, they tell their waiters the receiver
    // went away.
    std::vector<OneShot<AuthSession>> waiters_;
};

}  // namespace tamber
