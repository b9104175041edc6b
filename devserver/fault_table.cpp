#include "devserver/fault_table.h"

#include "devserver/fault_control.h"

#include <QRegularExpression>

namespace parlo::devserver {

namespace {

// Long enough for any time-out a test waits for, short enough to notice a typo.
constexpr qint64 kMaxDelayMs = 10 * 60 * 1000;

std::optional<Fault> fail(QString* error, const QString& message) {
    if (error) {
        *error = message;
    }
    return std::nullopt;
}

bool validStatus(qint64 status) {
    return status >= 400 && status <= 599;
}

bool validDelay(qint64 milliseconds) {
    return milliseconds >= 0 && milliseconds <= kMaxDelayMs;
}

// What both forms require of a fault once it is read.
std::optional<Fault> checked(Fault fault, QString* error) {
    if (!fault.path.startsWith(QLatin1Char('/')) || fault.path.contains(QLatin1Char('?'))) {
        return fail(error, QStringLiteral("the path must start with / and have no query"));
    }
    if (isControlPath(fault.path)) {
        return fail(error, QStringLiteral("the control endpoint cannot fail"));
    }
    static const QRegularExpression methodPattern(QStringLiteral("^[A-Z]*$"));
    fault.method = fault.method.toUpper();
    if (!methodPattern.match(QString::fromLatin1(fault.method)).hasMatch()) {
        return fail(error, QStringLiteral("the method must be letters only"));
    }
    if (!fault.status && fault.delay.count() == 0) {
        return fail(error, QStringLiteral("a status or a delay is required"));
    }
    return fault;
}

}  // namespace

QJsonObject Fault::toJson() const {
    QJsonObject json{{QStringLiteral("path"), path}};
    if (!method.isEmpty()) {
        json.insert(QStringLiteral("method"), QString::fromLatin1(method));
    }
    if (status) {
        json.insert(QStringLiteral("status"), *status);
    }
    if (delay.count() > 0) {
        json.insert(QStringLiteral("delay_ms"), qint64(delay.count()));
    }
    return json;
}

std::optional<Fault> parseFault(const QString& text, QString* error) {
    const qsizetype equals = text.lastIndexOf(QLatin1Char('='));
    if (equals < 0) {
        return fail(error, QStringLiteral("expected PATH=STATUS or PATH=delay:MS"));
    }
    Fault fault;
    QString target = text.left(equals).trimmed();
    const qsizetype space = target.indexOf(QLatin1Char(' '));
    if (space >= 0) {
        fault.method = target.left(space).toLatin1();
        target = target.mid(space + 1).trimmed();
    }
    fault.path = target;
    bool delaySeen = false;
    for (const QString& item : text.mid(equals + 1).split(QLatin1Char(','))) {
        static const QLatin1String delayPrefix("delay:");
        bool ok = false;
        if (item.startsWith(delayPrefix)) {
            const qint64 milliseconds = item.mid(delayPrefix.size()).toLongLong(&ok);
            if (!ok || !validDelay(milliseconds) || delaySeen) {
                return fail(error, QStringLiteral("invalid or repeated delay: ") + item);
            }
            fault.delay = std::chrono::milliseconds(milliseconds);
            delaySeen = true;
            continue;
        }
        const int status = item.toInt(&ok);
        if (!ok || !validStatus(status) || fault.status) {
            return fail(error, QStringLiteral("invalid or repeated status (400 to 599): ") + item);
        }
        fault.status = status;
    }
    return checked(fault, error);
}

std::optional<Fault> faultFromJson(const QJsonObject& json, QString* error) {
    static const QStringList known{QStringLiteral("path"), QStringLiteral("method"),
                                   QStringLiteral("status"), QStringLiteral("delay_ms")};
    for (const QString& key : json.keys()) {
        if (!known.contains(key)) {
            return fail(error, QStringLiteral("unknown field: ") + key);
        }
    }
    // Whole numbers only: JSON has one number type.
    const auto integer = [&json](const QString& key) -> std::optional<qint64> {
        const QJsonValue value = json.value(key);
        if (!value.isDouble() || value.toDouble() != double(value.toInteger())) {
            return std::nullopt;
        }
        return value.toInteger();
    };
    Fault fault;
    if (!json.value(QStringLiteral("path")).isString()) {
        return fail(error, QStringLiteral("path must be a string"));
    }
    fault.path = json.value(QStringLiteral("path")).toString();
    if (json.contains(QStringLiteral("method"))) {
        if (!json.value(QStringLiteral("method")).isString()) {
            return fail(error, QStringLiteral("method must be a string"));
        }
        fault.method = json.value(QStringLiteral("method")).toString().toLatin1();
    }
    if (json.contains(QStringLiteral("status"))) {
        const auto status = integer(QStringLiteral("status"));
        if (!status || !validStatus(*status)) {
            return fail(error, QStringLiteral("status must be a whole number from 400 to 599"));
        }
        fault.status = int(*status);
    }
    if (json.contains(QStringLiteral("delay_ms"))) {
        const auto milliseconds = integer(QStringLiteral("delay_ms"));
        if (!milliseconds || !validDelay(*milliseconds)) {
            return fail(
                error,
                QStringLiteral("delay_ms must be a whole number from 0 to %1").arg(kMaxDelayMs));
        }
        fault.delay = std::chrono::milliseconds(*milliseconds);
    }
    return checked(fault, error);
}

void FaultTable::add(const Fault& fault) {
    for (Fault& existing : faults_) {
        if (existing.path == fault.path && existing.method == fault.method) {
            existing = fault;
            return;
        }
    }
    faults_.append(fault);
}

std::optional<Fault> FaultTable::find(const QByteArray& method, const QString& path) const {
    std::optional<Fault> anyMethod;
    for (const Fault& fault : faults_) {
        if (fault.path != path) {
            continue;
        }
        if (fault.method == method) {
            return fault;
        }
        if (fault.method.isEmpty()) {
            anyMethod = fault;
        }
    }
    return anyMethod;
}

}  // namespace parlo::devserver
