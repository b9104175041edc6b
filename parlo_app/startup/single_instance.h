#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace parlo {

// One Parlo per user: the first start holds a lock and listens for later starts, which only
// ask it to come to the front and then leave. Two instances would each wipe the other's
// history and register the hotkey twice.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `key` names the instance (one per user and application); tests pass their own.
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first one. Otherwise the first one has been asked to show
    // itself (when it could be reached) and this process should exit.
    bool claim();

    // The per-user key for this application.
    static QString defaultKey();

Q_SIGNALS:
    // Another start asked this instance to bring its window forward.
    void activationRequested();

private:
    void onConnection();

    QString key_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

}  // namespace parlo
