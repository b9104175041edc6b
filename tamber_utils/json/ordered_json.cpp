#include "tamber_utils/json/ordered_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace tamber {

QString quoteJsonString(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        switch (ch.unicode()) {
            case '"':
                out += QStringLiteral("\\\"");
                break;
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\b':
                out += QStringLiteral("\\b");
                break;
            case '\f':
                out += QStringLiteral("\\f");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            default:
                if (ch.unicode() < 0x20) {
                    out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
                } else {
                    out += ch;
                }
        }
    }
    out += QLatin1Char('"');
    return out;
}

namespace {

QString formatDouble(double value) {
    if (!std::isfinite(value)) {
        // JSON has no literal for these; null is what a lenient reader can take.
        return QStringLiteral("null");
    }
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return QString::number(value, 'f', 1);  // 3 -> "3.0", so it reads back as a float
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

void JsonValue::appendTo(QString& out) const {
    std::visit(
        [&out](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                out += QStringLiteral("null");
            } else if constexpr (std::is_same_v<T, bool>) {
                out += value ? QStringLiteral("true") : QStringLiteral("false");
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out += QString::number(value);
            } else if constexpr (std::is_same_v<T, double>) {
                out += formatDouble(value);
            } else if constexpr (std::is_same_v<T, QString>) {
                out += quoteJsonString(value);
            } else if constexpr (std::is_same_v<T, JsonArray>) {
                out += QLatin1Char('[');
                for (qsizetype i = 0; i < value.size(); ++i) {
                    if (i > 0) {
                        out += QLatin1Char(',');
                    }
                    value[i].appendTo(out);
                }
                out += QLatin1Char(']');
            } else {
                out += QLatin1Char('{');
                for (qsizetype i = 0; i < value.size(); ++i) {
                    if (i > 0) {
                        out += QLatin1Char(',');
                    }
                    out += quoteJsonString(value[i].first);
                    out += QLatin1Char(':');
                    value[i].second.appendTo(out);
                }
                out += QLatin1Char('}');
            }
        },
        data_);
}

QString JsonValue::toJsonText() const {
    QString out;
    appendTo(out);
    return out;
}

QJsonValue JsonValue::toQJsonValue() const {
    return std::visit(
        [](const auto& value) -> QJsonValue {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return QJsonValue(QJsonValue::Null);
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> ||
                                 std::is_same_v<T, QString>) {
                return QJsonValue(value);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return QJsonValue(static_cast<qint64>(value));
            } else if constexpr (std::is_same_v<T, JsonArray>) {
                QJsonArray array;
                for (const auto& element : value) {
                    array.append(element.toQJsonValue());
                }
                return array;
            } else {
                QJsonObject object;
                for (const auto& [key, element] : value) {
                    object.insert(key, element.toQJsonValue());
                }
                return object;
            }
        },
        data_);
}

}  // namespace tamber
