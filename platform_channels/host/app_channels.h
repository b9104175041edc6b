#pragma once

#include "platform_channels/encodable_value.h"
#include "platform_channels/host/plugin_host.h"
#include "tamber_utils/reactive/stream.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace platform_channels {

// An error answered by a plug-in (method call, listen, or an error event).
class PlatformException : public std::exception {
public:
    PlatformException(QString code, std::optional<QString> message, EncodableValue details);
    const char* what() const noexcept override { return text_.c_str(); }

    const QString& code() const { return code_; }
    const std::optional<QString>& message() const { return message_; }
    const EncodableValue& details() const { return details_; }

private:
    QString code_;
    std::optional<QString> message_;
    EncodableValue details_;
    std::string text_;
};

// The not-implemented answer: no plug-in handles the channel or the method.
class MissingPluginException : public std::exception {
public:
    MissingPluginException(const QString& method, const QString& channel);
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// The application's side of a method channel over `host`. Without a host (null, or once it is
// destroyed) every call fails with MissingPluginException.
class AppMethodChannel {
public:
    AppMethodChannel(QString name, PluginHost* host);

    const QString& name() const { return name_; }

    // The call's success value; throws PlatformException for an error answer and
    // MissingPluginException for a not-implemented one.
    QCoro::Task<EncodableValue> invokeMethod(QString method,
                                             EncodableValue arguments = EncodableValue()) const;

private:
    QString name_;
    QPointer<PluginHost> host_;
};

// The application's side of an event channel. Each stream sends "listen" with its arguments when
// its first listener arrives and "cancel" with the same arguments when the last one leaves; it
// needs nothing of the channel object once made. Without a host a stream reports
// MissingPluginException to its listeners.
class AppEventChannel {
public:
    AppEventChannel(QString name, PluginHost* host);

    const QString& name() const { return name_; }

    tamber::Stream<EncodableValue> receiveBroadcastStream(
        EncodableValue arguments = EncodableValue()) const;

private:
    QString name_;
    QPointer<PluginHost> host_;
};

}  // namespace platform_channels
