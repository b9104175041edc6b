#include "platform_channels/host/app_channels.h"

#include "platform_channels/standard_codec.h"
#include "tamber_utils/async/one_shot.h"

#include <QtDebug>

namespace platform_channels {

namespace {

QByteArray toBytes(const std::vector<uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

std::optional<MethodResponse> decode(const QByteArray& bytes) {
    return DecodeEnvelope(reinterpret_cast<const uint8_t*>(bytes.constData()),
                          static_cast<size_t>(bytes.size()));
}

PlatformException toException(const MethodResponse& response) {
    std::optional<QString> message;
    if (response.message) {
        message = QString::fromStdString(*response.message);
    }
    return PlatformException(QString::fromStdString(response.code), message, response.details);
}

}  // namespace

PlatformException::PlatformException(QString code, std::optional<QString> message,
                                     EncodableValue details)
    : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {
    text_ = "PlatformException(" + code_.toStdString() + ", " +
            (message_ ? message_->toStdString() : std::string("null")) + ", " +
            ToDebugString(details_) + ")";
}

MissingPluginException::MissingPluginException(const QString& method, const QString& channel)
    : text_(("No implementation found for method " + method + " on channel " + channel)
                .toStdString()) {}

AppMethodChannel::AppMethodChannel(QString name, PluginHost* host)
    : name_(std::move(name)), host_(host ? host : PluginHost::instance()) {}

QCoro::Task<EncodableValue> AppMethodChannel::invokeMethod(QString method,
                                                           EncodableValue arguments) const {
    const QString channel = name_;
    QPointer<PluginHost> host = host_;
    if (!host) {
        throw MissingPluginException(method, channel);
    }
    tamber::OneShot<QByteArray> answer;
    auto answered = answer.result();
    const auto bytes =
        toBytes(EncodeMethodCall(MethodCall(method.toStdString(), std::move(arguments))));
    host->send(channel, bytes,
               [answer = std::move(answer)](const QByteArray& reply) { answer.complete(reply); });
    // An answer that can no longer come counts as no plug-in handling the call.
    const QByteArray reply = (co_await std::move(answered)).value_or(QByteArray());
    const auto response = decode(reply);
    if (!response) {
        throw PlatformException(QStringLiteral("error"), QStringLiteral("Malformed answer"),
                                EncodableValue());
    }
    switch (response->kind) {
        case MethodResponse::Kind::success:
            co_return response->result;
        case MethodResponse::Kind::error:
            throw toException(*response);
        case MethodResponse::Kind::notImplemented:
            break;
    }
    throw MissingPluginException(method, channel);
}

AppEventChannel::AppEventChannel(QString name, PluginHost* host)
    : name_(std::move(name)), host_(host ? host : PluginHost::instance()) {}

AppEventChannel::~AppEventChannel() {
    for (const auto& controller : controllers_) {
        // Closing runs the cancel hook for a stream that still has listeners.
        controller->close();
    }
}

tamber::Stream<EncodableValue> AppEventChannel::receiveBroadcastStream(EncodableValue arguments) {
    using Controller = tamber::StreamController<EncodableValue>;
    // The hooks find their controller through this slot, filled once it exists.
    auto slot = std::make_shared<std::weak_ptr<Controller>>();
    const QString channel = name_;
    QPointer<PluginHost> host = host_;

    auto onListen = [slot, channel, host, arguments] {
        const std::weak_ptr<Controller> weak = *slot;
        if (!host) {
            if (auto c = weak.lock()) {
                c->addError(std::make_exception_ptr(MissingPluginException("listen", channel)));
            }
            return;
        }
        host->setMessageHandler(channel, [weak](const QByteArray& message) {
            auto c = weak.lock();
            if (!c) {
                return;
            }
            if (message.isEmpty()) {
                c->close();
                return;
            }
            const auto response = decode(message);
            if (!response) {
                qDebug() << "Undecodable event dropped";
                return;
            }
            if (response->kind == MethodResponse::Kind::success) {
                c->add(response->result);
            } else {
                c->addError(std::make_exception_ptr(toException(*response)));
            }
        });
        const auto bytes = toBytes(EncodeMethodCall(MethodCall("listen", arguments)));
        host->send(channel, bytes, [weak, channel](const QByteArray& reply) {
            const auto response = decode(reply);
            auto c = weak.lock();
            if (!c) {
                return;
            }
            if (!response || response->kind == MethodResponse::Kind::notImplemented) {
                c->addError(std::make_exception_ptr(MissingPluginException("listen", channel)));
            } else if (response->kind == MethodResponse::Kind::error) {
                c->addError(std::make_exception_ptr(toException(*response)));
            }
        });
    };
    auto onCancel = [channel, host, arguments] {
        if (!host) {
            return;
        }
        host->setMessageHandler(channel, nullptr);
        const auto bytes = toBytes(EncodeMethodCall(MethodCall("cancel", arguments)));
        host->send(channel, bytes, [channel](const QByteArray& reply) {
            const auto response = decode(reply);
            if (response && response->kind == MethodResponse::Kind::error) {
                qDebug() << "Cancel on" << channel
                         << "failed:" << QString::fromStdString(response->code);
            }
        });
    };
    auto created = std::make_shared<Controller>(onListen, onCancel);
    *slot = created;
    controllers_.push_back(created);
    return created->stream();
}

}  // namespace platform_channels
