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
    : name_(std::move(name)), host_(host) {}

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
    : name_(std::move(name)), host_(host) {}

tamber::Stream<EncodableValue> AppEventChannel::receiveBroadcastStream(
    EncodableValue arguments) const {
    using Sink = tamber::StreamSink<EncodableValue>;
    return tamber::Stream<EncodableValue>::create([channel = name_, host = host_,
                                                   arguments](const Sink& sink) {
        if (!host) {
            sink.addError(std::make_exception_ptr(MissingPluginException("listen", channel)));
            return tamber::Subscription();
        }
        host->setMessageHandler(channel, [sink](const QByteArray& message) {
            if (message.isEmpty()) {
                sink.close();
                return;
            }
            const auto response = decode(message);
            if (!response) {
                qDebug() << "Undecodable event dropped";
            } else if (response->kind == MethodResponse::Kind::success) {
                sink.add(response->result);
            } else {
                sink.addError(std::make_exception_ptr(toException(*response)));
            }
        });
        host->send(channel, toBytes(EncodeMethodCall(MethodCall("listen", arguments))),
                   [sink, channel](const QByteArray& reply) {
                       const auto response = decode(reply);
                       if (!response || response->kind == MethodResponse::Kind::notImplemented) {
                           sink.addError(
                               std::make_exception_ptr(MissingPluginException("listen", channel)));
                       } else if (response->kind == MethodResponse::Kind::error) {
                           sink.addError(std::make_exception_ptr(toException(*response)));
                       }
                   });
        return tamber::Subscription([channel, host, arguments] {
            if (!host) {
                return;
            }
            host->setMessageHandler(channel, nullptr);
            host->send(channel, toBytes(EncodeMethodCall(MethodCall("cancel", arguments))),
                       [channel](const QByteArray& reply) {
                           const auto response = decode(reply);
                           if (response && response->kind == MethodResponse::Kind::error) {
                               qDebug() << "Cancel on" << channel
                                        << "failed:" << QString::fromStdString(response->code);
                           }
                       });
        });
    });
}

}  // namespace platform_channels
