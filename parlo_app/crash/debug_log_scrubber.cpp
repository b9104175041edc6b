/*
 * Redacts a debug line in five passes: quoted strings, then Bearer or Basic credentials, JWT-like
 * tokens, named fields together with the rest of their line, and finally long opaque runs. The
 * field pattern refuses a value that already reads [redacted], so earlier replacements are not
 * wrapped again.
 */
#include "parlo_app/crash/debug_log_scrubber.h"

#include <QRegularExpression>

namespace parlo::crash {

namespace {

const QString kRedacted = QStringLiteral("[redacted]");

// Every quoted text except JSON keys (a quote followed by a colon), which say what a value was.
QString redactQuoted(const QString& line) {
    static const QRegularExpression quoted(QStringLiteral(R"("(?:[^"\\]|\\.)*")"));
    static const QRegularExpression keyEnd(QStringLiteral(R"(^\s*:)"));
    QString result;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = quoted.globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Empty quotes (two characters) and JSON keys are kept; in {"access_token":"x"} the key
        // stays, and "x" becomes "[redacted]".
        if (match.capturedLength() <= 2 ||
            keyEnd.match(QStringView(line).mid(match.capturedEnd())).hasMatch()) {
            continue;
        }
        result += QStringView(line).mid(copied, match.capturedStart() - copied);
        result += QStringLiteral("\"") + kRedacted + QStringLiteral("\"");
        copied = match.capturedEnd();
    }
    result += QStringView(line).mid(copied);
    return result;
}

}  // namespace

QString scrubDebugLine(const QString& line) {
    static const QRegularExpression bearer(QStringLiteral(R"(\b(Bearer|Basic)\s+\S+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jwt(QStringLiteral(R"(\beyJ[\w-]*\.[\w-]*\.?[\w-]*)"));
    static const QRegularExpression field(
        QStringLiteral(R"(\b(\w*(?:token|passw(?:or)?d|passwort|session|secret|authori[sz]ation|)"
                       R"(api[_-]?key|transcript|transkript)\w*)(\s*[:=]\s*|\s+))"
                       R"((?!\[redacted\])\S+(?:\s+\S+)*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression opaque(QStringLiteral(R"([A-Za-z0-9_\-+/=]{24,})"));

    QString text = redactQuoted(line);
    text.replace(bearer, QStringLiteral("\\1 ") + kRedacted);
    text.replace(jwt, kRedacted);
    // A field name and everything after it on the line: the value may have spaces.
    text.replace(field, QStringLiteral("\\1\\2") + kRedacted);
    // Runs last, catching unlabelled runs of 24 or more characters from the base64-like set that
    // the earlier passes left.
    text.replace(opaque, kRedacted);
    return text;
}

}  // namespace parlo::crash
