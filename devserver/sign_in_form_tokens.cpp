#include "devserver/sign_in_form_tokens.h"

#include "devserver/constant_time.h"

#include <QRandomGenerator>

#include <array>
#include <chrono>

namespace parlo::devserver {

namespace {
// Long enough to type a password, short enough that an old page is useless.
constexpr std::chrono::minutes kLifetime{30};
// Pages left open without being posted must not grow the list without end.
constexpr qsizetype kMaxOutstanding = 256;
}  // namespace

QString SignInFormTokens::issue(const QString& formAction) {
    std::array<quint32, 8> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray token =
        QByteArray(reinterpret_cast<const char*>(random.data()), sizeof(random))
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    issued_.removeIf([](const Issued& entry) { return entry.expiry.hasExpired(); });
    if (issued_.size() >= kMaxOutstanding) {
        issued_.removeFirst();
    }
    issued_.append({token, formAction, QDeadlineTimer(kLifetime)});
    return QString::fromLatin1(token);
}

bool SignInFormTokens::take(const QString& token, const QString& formAction) {
    const QByteArray presented = token.toLatin1();
    // Every entry is compared in full, so the time taken says nothing about the tokens held.
    qsizetype found = -1;
    for (qsizetype i = 0; i < issued_.size(); ++i) {
        if (constantTimeEquals(issued_[i].token, presented)) {
            found = i;
        }
    }
    if (presented.isEmpty() || found < 0) {
        return false;
    }
    const Issued entry = issued_.takeAt(found);
    return !entry.expiry.hasExpired() && entry.formAction == formAction;
}

}  // namespace parlo::devserver
