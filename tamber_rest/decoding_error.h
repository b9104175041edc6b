#pragma once

#include <QString>

#include <stdexcept>

namespace tamber::rest {

// A 2xx answer whose body does not fit the expected model.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The transport failed (refused, reset, closed early, ...): there is no answer at all.
class TransportError : public std::runtime_error {
public:
    explicit TransportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

}  // namespace tamber::rest
