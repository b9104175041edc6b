#include "quillpost/client/quillpost.h"

#include "platform_channels/host/app_channels.h"
#include "tamber_utils/async/unawaited.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtDebug>

using platform_channels::AppMethodChannel;
using platform_channels::EncodableMap;
using platform_channels::EncodableValue;
using platform_channels::MissingPluginException;
using platform_channels::PluginHost;

namespace quillpost {

namespace {

std::unique_ptr<QuillpostPlatform>& platformSlot() {
    static std::unique_ptr<QuillpostPlatform> platform =
        std::make_unique<MethodChannelQuillpost>(nullptr);
    return platform;
}

QCoro::Task<bool> invoke(AppMethodChannel channel, QString method, QString text) {
    const EncodableValue args(
        EncodableMap{{EncodableValue("text"), EncodableValue(text.toStdString())}});
    const EncodableValue answer = co_await channel.invokeMethod(method, args);
    const bool* inserted = answer.Get<bool>();
    co_return inserted&&* inserted;
}

// Throws at once when there is no plug-in host to send to.
AppMethodChannel channelOrThrow(PluginHost* host, const QString& method) {
    if (!host) {
        throw MissingPluginException(method, QStringLiteral("quillpost"));
    }
    return AppMethodChannel(QStringLiteral("quillpost"), host);
}

}  // namespace

QuillpostPlatform& QuillpostPlatform::instance() {
    return *platformSlot();
}

void QuillpostPlatform::setInstance(std::unique_ptr<QuillpostPlatform> platform) {
    if (platform) {
        platformSlot() = std::move(platform);
    }
}

QCoro::Task<bool> MethodChannelQuillpost::pasteIntoCursor(const QString& text) {
    const QString method = QStringLiteral("pasteIntoCursor");
    return invoke(channelOrThrow(host_, method), method, text);
}

QCoro::Task<bool> MethodChannelQuillpost::pasteIntoCursorViaClipboard(const QString& text) {
    const QString method = QStringLiteral("pasteIntoCursorViaClipboard");
    return invoke(channelOrThrow(host_, method), method, text);
}

void autoPasteText(const QString& text, PasteMode mode,
                   const std::function<void(const QString& error)>& onStartError) {
    switch (mode) {
        case PasteMode::cursor:
        case PasteMode::cursorViaClipboard:
            try {
                Quillpost client;
                auto task = mode == PasteMode::cursorViaClipboard
                                ? client.pasteIntoCursorViaClipboard(text)
                                : client.pasteIntoCursor(text);
                tamber::unawaited(std::move(task), QStringLiteral("text insertion"));
            } catch (const std::exception& error) {
                const QString message = QString::fromUtf8(error.what());
                qDebug() << "Error pasting text: " << message;
                if (onStartError) {
                    onStartError(message);
                }
            }
            break;
        case PasteMode::clipboard:
            QGuiApplication::clipboard()->setText(text);
            break;
        case PasteMode::none:
            break;
    }
}

}  // namespace quillpost
