#include "devserver/oauth2_sign_in_page.h"

#include "tamber_utils/utils/html_escape.h"

#include <QUrlQuery>

namespace parlo::devserver {

std::optional<QUrl> loopbackCallback(const QString& callbackUrl) {
    const QUrl url(callbackUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    // QUrl keeps an IPv6 literal without its brackets.
    const QString host = url.host(QUrl::FullyEncoded);
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("::1")) {
        return std::nullopt;
    }
    return url;
}

QUrl callbackWith(const QUrl& callback, const QList<std::pair<QString, QString>>& parameters) {
    QUrlQuery query(callback);
    for (const auto& [name, value] : parameters) {
        query.removeAllQueryItems(name);
    }
    QString encoded = query.query(QUrl::FullyEncoded);
    for (const auto& [name, value] : parameters) {
        if (!encoded.isEmpty()) {
            encoded += QLatin1Char('&');
        }
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
                   QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    QUrl url = callback;
    url.setQuery(encoded, QUrl::StrictMode);
    return url;
}

namespace {

const char* const kStyle =
    "body{font-family:system-ui,sans-serif;background:#f4f4f6;color:#1d1d22;margin:0}"
    "main{max-width:28rem;margin:3rem auto;background:#fff;border-radius:12px;padding:2rem;"
    "box-shadow:0 2px 12px rgba(0,0,0,.08)}"
    "h1{font-size:1.3rem;margin:0 0 .3rem}p.hint{color:#666;margin:0 0 1.5rem}"
    "h2{font-size:1rem;margin:1.5rem 0 .6rem}"
    "button{font:inherit;cursor:pointer;border-radius:8px;padding:.6rem .9rem}"
    "label{display:block;margin:.6rem 0 .2rem}"
    "input{font:inherit;width:100%;box-sizing:border-box;padding:.5rem;border:1px solid #d5d5dc;"
    "border-radius:6px}"
    ".primary{background:#5b5bd6;color:#fff;border:0;margin-top:1rem}"
    ".cancel{background:none;border:0;color:#666;margin-top:1.5rem;padding:0}"
    ".message{background:#fdecec;color:#8a1c1c;padding:.6rem .8rem;border-radius:6px}";

QByteArray document(const QString& title, const QString& body) {
    return (QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width\">"
                           "<title>") +
            tamber::escapeHtml(title) + QStringLiteral("</title><style>") + QLatin1String(kStyle) +
            QStringLiteral("</style></head><body><main>") + body +
            QStringLiteral("</main></body></html>\n"))
        .toUtf8();
}

}  // namespace

QByteArray renderSignInPage(const SignInPage& page) {
    const QString formStart =
        QStringLiteral("<form method=\"post\" action=\"") + tamber::escapeHtml(page.formAction) +
        QStringLiteral("\"><input type=\"hidden\" name=\"form_token\" value=\"") +
        tamber::escapeHtml(page.formToken) + QStringLiteral("\">");
    const QString email = tamber::escapeHtml(page.email);
    QString body = QStringLiteral("<h1>Sign in with ") + tamber::escapeHtml(page.provider) +
                   QStringLiteral(
                       "</h1><p class=\"hint\">Development service: sign in to a local account "
                       "or create one.</p>");
    if (!page.message.isEmpty()) {
        body += QStringLiteral("<p class=\"message\" role=\"alert\">") +
                tamber::escapeHtml(page.message) + QStringLiteral("</p>");
    }
    body +=
        QStringLiteral("<h2>Sign in</h2>") + formStart +
        QStringLiteral(
            "<label for=\"signin-email\">E-mail</label>"
            "<input id=\"signin-email\" name=\"email\" type=\"email\" autocomplete=\"username\" "
            "required value=\"") +
        email +
        QStringLiteral(
            "\"><label for=\"signin-password\">Password</label>"
            "<input id=\"signin-password\" name=\"password\" type=\"password\" "
            "autocomplete=\"current-password\" required>"
            "<button class=\"primary\" type=\"submit\" name=\"signin\" value=\"1\">Sign in"
            "</button></form>");
    body += QStringLiteral("<h2>New account</h2>") + formStart +
            QStringLiteral(
                "<label for=\"name\">Name</label>"
                "<input id=\"name\" name=\"name\" maxlength=\"256\" required value=\"") +
            tamber::escapeHtml(page.name) +
            QStringLiteral(
                "\"><label for=\"email\">E-mail</label>"
                "<input id=\"email\" name=\"email\" type=\"email\" maxlength=\"320\" required "
                "value=\"") +
            email +
            QStringLiteral(
                "\"><label for=\"password\">Password</label>"
                "<input id=\"password\" name=\"password\" type=\"password\" minlength=\"8\" "
                "autocomplete=\"new-password\" required>"
                "<button class=\"primary\" type=\"submit\" name=\"create\" "
                "value=\"1\">Create and sign in</button></form>");
    body += formStart + QStringLiteral(
                            "<button class=\"cancel\" type=\"submit\" name=\"cancel\" "
                            "value=\"1\">Cancel sign-in</button></form>");
    return document(QStringLiteral("Sign in with ") + page.provider, body);
}

QByteArray renderPlainPage(const QString& title, const QString& text) {
    return document(title, QStringLiteral("<h1>") + tamber::escapeHtml(title) +
                               QStringLiteral("</h1><p>") + tamber::escapeHtml(text) +
                               QStringLiteral("</p>"));
}

}  // namespace parlo::devserver
