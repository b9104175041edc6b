#include "tamber_auth/login/oauth2_redirect_server.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <array>
#include <utility>

namespace tamber {

namespace {

const char kSuccessPage[] =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head><meta charset=\"utf-8\"><title>Login successful</title></head>\n"
    "<body style=\"font-family: sans-serif;\">\n"
    "<h2>Login successful</h2>\n"
    "<p>You can close this window.</p>\n"
    "<script>window.close();</script>\n"
    "</body>\n"
    "</html>\n";

// Where a successful callback sends the browser: nothing of the sign-on in it.
const char kDonePath[] = "/done";

QString newState() {
    std::array<quint32, 8> words;  // 256 bits
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()),
                           static_cast<qsizetype>(sizeof(words)));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Query parameters as a browser form-encodes them ("+" is a blank); the first occurrence of a
// name wins.
QHash<QString, QString> parseQuery(const QByteArray& query) {
    QHash<QString, QString> parameters;
    for (const QByteArray& pair : query.split('&')) {
        if (pair.isEmpty()) {
            continue;
        }
        const qsizetype equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        name.replace('+', ' ');
        value.replace('+', ' ');
        const QString key = QUrl::fromPercentEncoding(name);
        if (!parameters.contains(key)) {
            parameters.insert(key, QUrl::fromPercentEncoding(value));
        }
    }
    return parameters;
}

}  // namespace

OAuth2RedirectServer::OAuth2RedirectServer(QObject* parent)
    : OAuth2RedirectServer(Options{}, parent) {}

OAuth2RedirectServer::OAuth2RedirectServer(Options options, QObject* parent)
    : QObject(parent), options_(options) {
    completionTimer_.setSingleShot(true);
    completionTimer_.setTimerType(Qt::PreciseTimer);
    connect(&completionTimer_, &QTimer::timeout, this, [this] {
        if (decidedSession_) {
            complete(decidedSession_, QString());
        }
    });
}

OAuth2RedirectServer::~OAuth2RedirectServer() {
    close();
}

bool OAuth2RedirectServer::isListening() const {
    return server_ != nullptr;
}

QCoro::Task<QString> OAuth2RedirectServer::start() {
    if (server_) {
        throw OAuth2RedirectError("Server already running");
    }
    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        const QString reason = server->errorString();
        delete server;
        throw OAuth2RedirectError("Cannot listen on the loopback address: " + reason.toStdString());
    }
    server_ = server;
    port_ = server->serverPort();
    state_ = newState();
    decidedSession_.reset();
    pageServed_ = false;
    connect(server, &QTcpServer::newConnection, this, &OAuth2RedirectServer::onNewConnection);
    co_return QString::fromLatin1(origin()) + QStringLiteral("/callback?state=") + state_;
}

QByteArray OAuth2RedirectServer::origin() const {
    return "http://127.0.0.1:" + QByteArray::number(port_);
}

QCoro::Task<> OAuth2RedirectServer::stop() {
    close();
    co_return;
}

void OAuth2RedirectServer::close() {
    // Nothing completes a stopped receiver; a later start() begins a new sign-on.
    completionTimer_.stop();
    if (!server_) {
        return;
    }
    server_->close();
    const auto sockets = connections_.keys();
    connections_.clear();
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::ClosingState) {
            // An answer still being flushed (the failure page) is let through, even when this
            // receiver is deleted right away; the socket deletes itself once it is done.
            socket->setParent(nullptr);
            const auto limit = options_.requestTimeout;
            QTimer::singleShot(limit, socket, [socket] {
                socket->abort();
                socket->deleteLater();
            });
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }
    server_->deleteLater();
    server_ = nullptr;
}

QCoro::Task<AuthSession> OAuth2RedirectServer::completion() {
    if (!completed_) {
        // Only the waiter's own end is held here, so a receiver destroyed meanwhile drops the
        // last copy of the one-shot and this resumes with nothing. `this` is not touched after.
        const std::optional<AuthSession> session = co_await awaitOutcome();
        if (!session) {
            throw OAuth2RedirectError("Sign-on abandoned");
        }
        co_return *session;
    }
    if (session_) {
        co_return *session_;
    }
    throw OAuth2RedirectError(error_.toStdString());
}

OneShot<AuthSession>::Result OAuth2RedirectServer::awaitOutcome() {
    OneShot<AuthSession> outcome;
    waiters_.push_back(outcome);
    return outcome.result();
}

void OAuth2RedirectServer::onNewConnection() {
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        if (connections_.size() >= options_.maxConnections) {
            // A flood of connections must not hold the receiver's memory or sockets; a browser
            // needs one or two.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The callback carries everything in its query: no request needs a body.
        connections_.insert(socket, Connection{http::RequestReader({options_.maxHeaderBytes, 0})});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (connections_.remove(socket)) {
                socket->deleteLater();
            }
        });
        // A client that never finishes its request must not hold the connection.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, socket] {
            auto it = connections_.find(socket);
            if (it != connections_.end() && !it->answered) {
                answer(socket, 408, "Request Timeout");
            }
        });
        timer->start(options_.requestTimeout);
        if (socket->bytesAvailable() > 0) {
            onReadyRead(socket);
        }
    }
}

void OAuth2RedirectServer::onReadyRead(QTcpSocket* socket) {
    auto it = connections_.find(socket);
    if (it == connections_.end()) {
        return;
    }
    if (it->answered) {
        socket->readAll();  // pipelined data: not read
        return;
    }
    it->reader.append(socket->readAll());
    if (const std::optional<http::Request> request = it->reader.next()) {
        handleRequest(socket, *request);
        return;
    }
    using Error = http::RequestReader::Error;
    const Error error = it->reader.error();
    if (error != Error::None) {
        const bool tooLarge = error == Error::HeadTooLarge || error == Error::BodyTooLarge;
        answer(socket, 400, tooLarge ? "Request too large" : "Bad Request");
    }
}

void OAuth2RedirectServer::handleRequest(QTcpSocket* socket, const http::Request& request) {
    // Only the loopback name with our port, exactly once: a page that rebinds its own host
    // name to 127.0.0.1 sends its own name here.
    QByteArrayList hosts;
    for (const auto& [name, value] : request.headers) {
        if (name.compare("host", Qt::CaseInsensitive) == 0) {
            hosts.append(value);
        }
    }
    if (hosts != QByteArrayList{"127.0.0.1:" + QByteArray::number(port_)}) {
        answer(socket, 400, "Invalid Host");
        return;
    }
    const qsizetype question = request.target.indexOf('?');
    const QByteArray path = question < 0 ? request.target : request.target.left(question);
    if (path == "/callback") {
        handleCallback(socket, question < 0 ? QByteArray() : request.target.mid(question + 1));
    } else if (path == kDonePath && decidedSession_) {
        handleDone(socket);
    } else {
        answer(socket, 404, "Not Found");
    }
}

void OAuth2RedirectServer::handleCallback(QTcpSocket* socket, const QByteArray& query) {
    const QHash<QString, QString> parameters = parseQuery(query);
    const QString stateKey = QStringLiteral("state");
    if (!parameters.contains(stateKey)) {
        answer(socket, 400, "Missing code or state");
        return;
    }
    if (!stateMatches(parameters.value(stateKey))) {
        answer(socket, 400, "Invalid state");
        return;
    }
    if (decidedSession_ || completed_) {
        // The browser already shows the outcome: a later callback must not change it.
        answer(socket, 409, "Sign-on already finished");
        return;
    }
    const auto error = parameters.find(QStringLiteral("error"));
    if (error != parameters.end()) {
        const QString errorText = error.value();
        answerFailurePage(socket, errorText);
        complete(std::nullopt, QStringLiteral("OAuth2 error: ") + errorText);
        return;
    }
    const auto sessionId = parameters.find(QStringLiteral("session_id"));
    const auto token = parameters.find(QStringLiteral("token"));
    const auto expiresAt = parameters.find(QStringLiteral("expires_at"));
    if (sessionId == parameters.end() || token == parameters.end() ||
        expiresAt == parameters.end()) {
        answer(socket, 400, "Missing code or state");
        return;
    }
    const std::optional<tamber::rest::Instant> expiry =
        tamber::rest::Instant::parseIso8601(expiresAt.value());
    if (!expiry) {
        // Nothing usable arrived: tell the browser and end the attempt instead of hanging.
        const QString errorText = QStringLiteral("Invalid expires_at");
        answerFailurePage(socket, errorText);
        complete(std::nullopt, QStringLiteral("OAuth2 error: ") + errorText);
        return;
    }
    decidedSession_ = AuthSession{sessionId.value(), token.value(), *expiry};
    // See Other: the browser fetches the page with GET and keeps only the clean address.
    const http::HeaderList location{{"Location", origin() + kDonePath}};
    answer(socket, 303, "See Other", "text/plain; charset=utf-8", location);
    // A browser that does not follow the redirect must not keep the sign-on open for ever.
    completionTimer_.start(options_.requestTimeout);
}

void OAuth2RedirectServer::handleDone(QTcpSocket* socket) {
    answer(socket, 200, kSuccessPage, "text/html; charset=utf-8");
    if (!pageServed_) {
        pageServed_ = true;
        completionTimer_.start(options_.completionDelay);
    }
}

bool OAuth2RedirectServer::stateMatches(const QString& presented) const {
    const QByteArray expected = state_.toUtf8();
    const QByteArray given = presented.toUtf8();
    if (expected.isEmpty() || given.size() != expected.size()) {
        return false;
    }
    // Every byte is looked at, so the time taken does not tell how much of it was right.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    }
    return difference == 0;
}

void OAuth2RedirectServer::answer(QTcpSocket* socket, int status, const QByteArray& body,
                                  const QByteArray& contentType,
                                  const http::HeaderList& extraHeaders) {
    auto it = connections_.find(socket);
    if (it == connections_.end() || it->answered) {
        return;
    }
    it->answered = true;
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    http::HeaderList headers{{"Content-Type", contentType}};
    headers += extraHeaders;
    socket->write(http::formatResponse(status, headers, body, true));
    socket->disconnectFromHost();
}

void OAuth2RedirectServer::answerFailurePage(QTcpSocket* socket, const QString& errorText) {
    const QString body =
        QStringLiteral("<h2>Login failed</h2><p>") + escapeHtml(errorText) + QStringLiteral("</p>");
    answer(socket, 200, body.toUtf8(), "text/html; charset=utf-8");
}

void OAuth2RedirectServer::complete(std::optional<AuthSession> session, const QString& error) {
    if (completed_) {
        return;
    }
    completed_ = true;
    session_ = std::move(session);
    error_ = error;
    decidedSession_.reset();
    close();
    for (const OneShot<AuthSession>& waiter : std::exchange(waiters_, {})) {
        if (session_) {
            waiter.complete(*session_);
        } else {
            waiter.fail(std::make_exception_ptr(OAuth2RedirectError(error_.toStdString())));
        }
    }
    Q_EMIT completed();
}

}  // namespace tamber
