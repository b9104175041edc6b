#include "tamber_utils/storage/secure_key_value_store.h"

#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QCoroSignal>

#if defined(Q_OS_LINUX)
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>
#endif

#include <chrono>

#include <memory>

namespace tamber {
namespace {

struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, JobDeleter> makeJob(const QString& service, const QString& key) {
    std::unique_ptr<JobType, JobDeleter> job(new JobType(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// The platform store may wait for a user who unlocks it; past this the call fails.
constexpr auto kJobTimeout = std::chrono::seconds(30);

// Without a Secret Service on the session bus the keychain jobs never finish, so ask first.
void ensureSecureStorageReachable() {
#if defined(Q_OS_LINUX)
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        throw KeyValueStoreError(
            QStringLiteral("Secure storage is unavailable: no D-Bus session bus (%1)")
                .arg(bus.lastError().message())
                .toStdString());
    }
    const QString service = QStringLiteral("org.freedesktop.secrets");
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(service);
    if (registered.isValid() && registered.value()) {
        return;
    }
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    if (!activatable.isValid() || !activatable.value().contains(service)) {
        throw KeyValueStoreError(
            QStringLiteral("Secure storage is unavailable: no Secret Service on the session bus")
                .toStdString());
    }
#endif
}

QCoro::Task<> runJob(QKeychain::Job* job, const char* action) {
    ensureSecureStorageReachable();
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kJobTimeout);
    if (!finished) {
        throw KeyValueStoreError(
            QStringLiteral("Secure storage could not %1 the entry: no answer within %2 s "
                           "(is the keyring locked?)")
                .arg(QLatin1String(action))
                .arg(kJobTimeout.count())
                .toStdString());
    }
}

[[noreturn]] void throwJobError(const char* action, const QKeychain::Job& job) {
    throw KeyValueStoreError(QStringLiteral("Secure storage could not %1 the entry: %2")
                                 .arg(QLatin1String(action), job.errorString())
                                 .toStdString());
}

}  // namespace

SecureKeyValueStore::SecureKeyValueStore(QString keyNamespace, QString service)
    : namespace_(std::move(keyNamespace)),
      service_(service.isEmpty() ? QCoreApplication::applicationName() : std::move(service)) {}

QCoro::Task<std::optional<QString>> SecureKeyValueStore::getString(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service_, buildNamespacedKey(namespace_, key));
    co_await runJob(job.get(), "read");
    switch (job->error()) {
        case QKeychain::NoError:
            co_return job->textData();
        case QKeychain::EntryNotFound:
            co_return std::nullopt;
        default:
            throwJobError("read", *job);
    }
}

QCoro::Task<> SecureKeyValueStore::setString(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(service_, buildNamespacedKey(namespace_, key));
    job->setTextData(value);
    co_await runJob(job.get(), "write");
    if (job->error() != QKeychain::NoError) {
        throwJobError("write", *job);
    }
}

QCoro::Task<> SecureKeyValueStore::removeValue(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service_, buildNamespacedKey(namespace_, key));
    co_await runJob(job.get(), "delete");
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throwJobError("delete", *job);
    }
}

}  // namespace tamber
