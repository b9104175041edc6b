#include "platform_channels/host/plugin_host.h"

#include "platform_channels/c_boundary.h"
#include "platform_channels/plugin_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QtDebug>

#include <memory>

struct PcResponseHandle {
    QPointer<platform_channels::PluginHost> host;
    platform_channels::PluginHost::Reply reply;
};

namespace platform_channels {

struct PluginHost::Registrar {
    PcRegistrar c{};
    PluginHost* host = nullptr;
    PcDestructionHandler destruction = nullptr;
};

struct PluginHost::PluginHandler {
    Registrar* registrar = nullptr;
    PcMessageCallback callback = nullptr;
    void* user = nullptr;
};

PluginHost::PluginHost(QObject* parent) : QObject(parent) {}

PluginHost::~PluginHost() {
    shutdown();
}

QString PluginHost::defaultPluginFolder() {
    const QString fromEnvironment = qEnvironmentVariable("PARLO_PLUGIN_DIR");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("plugins"));
}

QStringList PluginHost::loadPlugins(const QString& folder, const QList<PluginLibrary>& plugins) {
    QStringList failures;
    for (const auto& plugin : plugins) {
        QString error;
        if (!loadPlugin(QDir(folder).filePath(QString::fromLatin1(plugin.library)),
                        QString::fromLatin1(plugin.registrationSymbol), &error)) {
            failures << error;
        }
    }
    return failures;
}

bool PluginHost::loadPlugin(const QString& libraryPath, const QString& exportName, QString* error) {
    auto library = std::make_unique<QLibrary>(libraryPath);
    if (!library->load()) {
        if (error) {
            *error = QStringLiteral("Cannot load plug-in %1: %2")
                         .arg(libraryPath, library->errorString());
        }
        return false;
    }
    auto reg = reinterpret_cast<PcRegisterWithRegistrarFunction>(
        library->resolve(exportName.toLatin1().constData()));
    if (!reg) {
        if (error) {
            *error = QStringLiteral("Plug-in %1 lacks %2").arg(libraryPath, exportName);
        }
        return false;
    }
    auto registrar = std::make_unique<Registrar>();
    registrar->c.struct_size = sizeof(PcRegistrar);
    registrar->c.host_data = registrar.get();
    registrar->c.send = &PluginHost::cSend;
    registrar->c.send_response = &PluginHost::cSendResponse;
    registrar->c.set_message_handler = &PluginHost::cSetMessageHandler;
    registrar->c.set_destruction_handler = &PluginHost::cSetDestructionHandler;
    registrar->host = this;
    auto* raw = registrar.get();
    registrars_.push_back(std::move(registrar));
    // Libraries stay loaded for the life of the process; their code may still run in
    // static destructors.
    libraries_.push_back(std::move(library));
    reg(&raw->c);
    return true;
}

void PluginHost::shutdown() {
    // Newest first, like a stack of registrations.
    while (!registrars_.empty()) {
        auto registrar = std::move(registrars_.back());
        registrars_.pop_back();
        if (registrar->destruction) {
            registrar->destruction(&registrar->c);
        }
        std::lock_guard lock(mutex_);
        for (auto it = pluginHandlers_.begin(); it != pluginHandlers_.end();) {
            if (it.value()->registrar == registrar.get()) {
                it = pluginHandlers_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void PluginHost::send(const QString& channel, const QByteArray& message, Reply reply) {
    std::shared_ptr<PluginHandler> handler;
    {
        std::lock_guard lock(mutex_);
        handler = pluginHandlers_.value(channel);
    }
    if (!handler) {
        if (reply) {
            QMetaObject::invokeMethod(
                this, [reply = std::move(reply)] { reply(QByteArray()); }, Qt::QueuedConnection);
        }
        return;
    }
    auto* response = new PcResponseHandle{QPointer<PluginHost>(this), std::move(reply)};
    const QByteArray name = channel.toUtf8();
    handler->callback(name.constData(), reinterpret_cast<const uint8_t*>(message.constData()),
                      static_cast<size_t>(message.size()), response, handler->user);
}

void PluginHost::setMessageHandler(const QString& channel, Handler handler) {
    std::lock_guard lock(mutex_);
    if (handler) {
        appHandlers_.insert(channel, std::make_shared<Handler>(std::move(handler)));
    } else {
        appHandlers_.remove(channel);
    }
}

void PluginHost::deliverToApp(const QString& channel, const QByteArray& message) {
    std::shared_ptr<Handler> handler;
    {
        std::lock_guard lock(mutex_);
        handler = appHandlers_.value(channel);
    }
    if (handler) {
        (*handler)(message);
    }
}

void PluginHost::cSend(PcRegistrar* c, const char* channel, const uint8_t* message, size_t size,
                       PcReplyCallback reply, void* user) {
    GuardCBoundary("Sending from a plug-in failed", [&] {
        auto* registrar = static_cast<Registrar*>(c->host_data);
        QString name = QString::fromUtf8(channel);
        QByteArray bytes(reinterpret_cast<const char*>(message), static_cast<qsizetype>(size));
        // Queued even on the main thread, so that messages keep their order with the answers.
        QMetaObject::invokeMethod(
            registrar->host,
            [host = registrar->host, name = std::move(name), bytes = std::move(bytes), reply,
             user] {
                host->deliverToApp(name, bytes);
                if (reply) {
                    // The application does not answer plug-in messages.
                    reply(nullptr, 0, user);
                }
            },
            Qt::QueuedConnection);
    });
}

void PluginHost::cSendResponse(PcRegistrar*, PcResponseHandle* response, const uint8_t* data,
                               size_t size) {
    // Owned from here on, also when copying the answer fails.
    std::shared_ptr<PcResponseHandle> owned;
    GuardCBoundary("Answering from a plug-in failed", [&] {
        owned.reset(response);
        PluginHost* host = owned->host.data();
        if (!host) {
            return;
        }
        QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        // The queued call shares the handle: if the host goes away before it runs, Qt drops
        // the call and the handle with it.
        QMetaObject::invokeMethod(
            host,
            [owned, bytes = std::move(bytes)] {
                if (owned->reply) {
                    owned->reply(bytes);
                }
            },
            Qt::QueuedConnection);
    });
}

void PluginHost::cSetMessageHandler(PcRegistrar* c, const char* channel, PcMessageCallback callback,
                                    void* user) {
    GuardCBoundary("Registering a plug-in handler failed", [&] {
        auto* registrar = static_cast<Registrar*>(c->host_data);
        PluginHost* host = registrar->host;
        const QString name = QString::fromUtf8(channel);
        std::lock_guard lock(host->mutex_);
        if (!callback) {
            auto existing = host->pluginHandlers_.value(name);
            if (existing && existing->registrar == registrar) {
                host->pluginHandlers_.remove(name);
            }
            return;
        }
        auto handler = std::make_shared<PluginHandler>();
        handler->registrar = registrar;
        handler->callback = callback;
        handler->user = user;
        host->pluginHandlers_.insert(name, std::move(handler));
    });
}

void PluginHost::cSetDestructionHandler(PcRegistrar* c, PcDestructionHandler handler) {
    static_cast<Registrar*>(c->host_data)->destruction = handler;
}

}  // namespace platform_channels
