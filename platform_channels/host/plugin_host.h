#pragma once

#include <QByteArray>
#include <QHash>
#include <QLibrary>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct PcRegistrar;
struct PcResponseHandle;

namespace platform_channels {

// A plug-in library by its base name (QLibrary adds the platform's prefix and suffix) and the
// name of its exported registration function.
struct PluginLibrary {
    const char* library;
    const char* registrationSymbol;
};

// Loads the plug-in libraries and carries messages between them and the application. Every
// message a plug-in sends, from whatever thread, reaches the application on the thread that owns
// the host (the main thread); calls from the application reach the plug-ins on that thread too.
class PluginHost : public QObject {
    Q_OBJECT
public:
    using Reply = std::function<void(const QByteArray& reply)>;
    using Handler = std::function<void(const QByteArray& message)>;

    explicit PluginHost(QObject* parent = nullptr);
    ~PluginHost() override;

    // The application's plug-in folder: $PARLO_PLUGIN_DIR, else "plugins" beside the executable.
    static QString defaultPluginFolder();

    // Loads each of `plugins` from `folder` and registers it; returns one line per failure.
    QStringList loadPlugins(const QString& folder, const QList<PluginLibrary>& plugins);

    // Loads one library and calls its registration export.
    bool loadPlugin(const QString& libraryPath, const QString& exportName,
                    QString* error = nullptr);

    // Sends a message to the plug-in handling `channel`; `reply` gets its answer on this thread,
    // always later than the call returns. An empty answer means nobody handled it.
    void send(const QString& channel, const QByteArray& message, Reply reply = nullptr);

    // Receives what plug-ins send on `channel` (events); an empty handler removes it.
    void setMessageHandler(const QString& channel, Handler handler);

    // Destroys every registrar, and with them the plug-ins, now instead of at destruction.
    void shutdown();

private:
    struct Registrar;
    struct PluginHandler;

    static void cSend(PcRegistrar* registrar, const char* channel, const uint8_t* message,
                      size_t size, void (*reply)(const uint8_t*, size_t, void*), void* user);
    static void cSendResponse(PcRegistrar* registrar, PcResponseHandle* response,
                              const uint8_t* data, size_t size);
    static void cSetMessageHandler(PcRegistrar* registrar, const char* channel,
                                   void (*callback)(const char*, const uint8_t*, size_t,
                                                    PcResponseHandle*, void*),
                                   void* user);
    static void cSetDestructionHandler(PcRegistrar* registrar, void (*handler)(PcRegistrar*));

    void deliverToApp(const QString& channel, const QByteArray& message);

    std::vector<std::unique_ptr<Registrar>> registrars_;
    std::vector<std::unique_ptr<QLibrary>> libraries_;
    std::mutex mutex_;
    QHash<QString, std::shared_ptr<PluginHandler>> pluginHandlers_;
    QHash<QString, std::shared_ptr<Handler>> appHandlers_;
};

}  // namespace platform_channels
