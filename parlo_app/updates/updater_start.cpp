#include "parlo_app/updates/updater_start.h"

#include "platform_channels/host/plugin_host.h"
#include "platform_channels/standard_codec.h"

#include <QDebug>
#include <QPointer>

namespace parlo {

QCoro::Task<> startUpdater(Updater& updater, QUrl feedUrl, platform_channels::PluginHost* host) {
    updater.setFeedUrl(feedUrl);
    updater.checkInBackground();
    updater.setScheduledCheckInterval(kUpdateCheckInterval);
    if (host) {
        host->setMessageHandler(
            QString::fromLatin1(kUpdaterMenuChannel),
            [target = QPointer<Updater>(&updater)](const QByteArray& message) {
                const auto call = platform_channels::DecodeMethodCall(
                    reinterpret_cast<const uint8_t*>(message.constData()), size_t(message.size()));
                if (!call) {
                    qDebug() << "Updater menu: a message that is no method call";
                } else if (call->method_name() != "checkForUpdates") {
                    qDebug().noquote() << "Updater menu: unknown method"
                                       << QString::fromStdString(call->method_name());
                } else if (target) {
                    target->checkForUpdates();
                }
            });
    }
    co_return;
}

}  // namespace parlo
