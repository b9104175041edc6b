#include "parlo_app/startup/single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace parlo {

namespace {
constexpr auto kActivate = "activate\n";
constexpr int kConnectTimeoutMs = 2000;

QString lockFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder;
}
}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), key_(key) {
    // Only this user may connect to the activation socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultKey() {
    // The user's home folder tells users apart on every platform.
    const QByteArray identity = QDir::homePath().toUtf8() + '\0' +
                                QCoreApplication::organizationName().toUtf8() + '\0' +
                                QCoreApplication::applicationName().toUtf8();
    return QStringLiteral("parlo-") +
           QString::fromLatin1(
               QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16));
}

bool SingleInstance::claim() {
    lock_ = std::make_unique<QLockFile>(QDir(lockFolder()).filePath(key_ + QStringLiteral(".lock")));
    // Never stale by age: a running instance keeps it for days. A lock whose process is gone
    // is still taken over at once.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        // Whatever socket a crashed instance left behind is ours now.
        QLocalServer::removeServer(key_);
        if (!server_.listen(key_)) {
            qDebug() << "Other starts cannot reach this instance:" << server_.errorString();
        }
        return true;
    }
    QLocalSocket socket;
    socket.connectToServer(key_);
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        socket.write(kActivate);
        socket.waitForBytesWritten(kConnectTimeoutMs);
        socket.disconnectFromServer();
    } else {
        qDebug() << "Parlo is already running but did not answer:" << socket.errorString();
    }
    return false;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() == kActivate) {
                    Q_EMIT activationRequested();
                }
            }
        });
    }
}

}  // namespace parlo
