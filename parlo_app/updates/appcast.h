#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <stdexcept>
#include <vector>

namespace parlo {

// One release announced by an appcast feed (RSS with the usual sparkle attributes).
struct AppcastItem {
    QString title;
    QString version;       // the build version, sparkle:version
    QString shortVersion;  // the version people see, sparkle:shortVersionString
    QString minimumSystemVersion;
    QUrl releaseNotes;
    QUrl packageUrl;  // the enclosure, resolved against the feed's address
    qint64 packageLength = 0;
    QByteArray edSignature;  // base64 as in the feed

    // What the notice shows: the short version, else the build version.
    QString displayVersion() const { return shortVersion.isEmpty() ? version : shortVersion; }
};

class AppcastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The items of a feed that carry an enclosure and a version, in feed order. Throws
// AppcastError when the document is not a well-formed RSS feed.
std::vector<AppcastItem> parseAppcast(const QByteArray& document, const QUrl& feedUrl);

}  // namespace parlo
