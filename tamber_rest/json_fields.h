#pragma once

#include "tamber_rest/decoding_error.h"
#include "tamber_rest/instant.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Readers for the keys of generated models. A required key that is missing or of another type
// fails the decoding; an optional key that is absent or null is absent.
namespace tamber::rest::fields {

QString requireString(const QJsonObject& json, const QString& key, const char* model);
bool requireBool(const QJsonObject& json, const QString& key, const char* model);
double requireDouble(const QJsonObject& json, const QString& key, const char* model);
QJsonObject requireObject(const QJsonObject& json, const QString& key, const char* model);
Instant requireInstant(const QJsonObject& json, const QString& key, const char* model);
std::optional<QString> optionalString(const QJsonObject& json, const QString& key,
                                      const char* model);
std::optional<Instant> optionalInstant(const QJsonObject& json, const QString& key,
                                       const char* model);

}  // namespace tamber::rest::fields
