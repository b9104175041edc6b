#include "parlo_app/updates/version_order.h"

#include <QList>

namespace parlo {

namespace {

struct VersionParts {
    QList<qulonglong> numbers;
    QStringView label;  // what follows the numbers, e.g. "beta1" of "1.0-beta1"
};

VersionParts split(QStringView text) {
    VersionParts parts;
    text = text.trimmed();
    qsizetype position = 0;
    while (position < text.size()) {
        qsizetype end = position;
        while (end < text.size() && text[end].isDigit()) {
            ++end;
        }
        if (end == position) {
            break;
        }
        parts.numbers.append(text.mid(position, end - position).toULongLong());
        position = end;
        if (position < text.size() && text[position] == QLatin1Char('.')) {
            ++position;
            continue;
        }
        break;
    }
    QStringView rest = text.mid(position);
    while (!rest.isEmpty() &&
           (rest.front() == QLatin1Char('-') || rest.front() == QLatin1Char('.') ||
            rest.front() == QLatin1Char('+'))) {
        rest = rest.mid(1);
    }
    parts.label = rest;
    return parts;
}

}  // namespace

int compareVersions(QStringView left, QStringView right) {
    const VersionParts a = split(left);
    const VersionParts b = split(right);
    const qsizetype count = std::max(a.numbers.size(), b.numbers.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qulonglong x = i < a.numbers.size() ? a.numbers[i] : 0;
        const qulonglong y = i < b.numbers.size() ? b.numbers[i] : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // A pre-release label sorts before the release it leads up to.
    if (a.label.isEmpty() != b.label.isEmpty()) {
        return a.label.isEmpty() ? 1 : -1;
    }
    return a.label.compare(b.label, Qt::CaseInsensitive) < 0   ? -1
           : a.label.compare(b.label, Qt::CaseInsensitive) > 0 ? 1
                                                               : 0;
}

}  // namespace parlo
