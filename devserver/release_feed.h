#pragma once

#include "devserver/http/http_server.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace parlo::devserver {

// An update feed for the app's updater: one release in an appcast at
// /releases/appcast/appcast-windows-msix.xml, its package and release notes. The package is
// signed with an ed25519 key of this server; the signature in the feed can be replaced to
// test that the app refuses it.
class ReleaseFeed {
public:
    struct Release {
        QString version;       // sparkle:version (the build)
        QString shortVersion;  // sparkle:shortVersionString, may be empty
        QByteArray package;
        std::optional<QByteArray> signature;  // raw 64 bytes instead of the real one
        QString minimumSystemVersion;
    };

    // Signs with a fresh key.
    ReleaseFeed();
    // Signs with the key of this 32-byte seed; false when it is not one.
    bool setSigningSeed(const QByteArray& seed);
    QByteArray publicKey() const;  // raw 32 bytes
    QByteArray sign(const QByteArray& data) const;

    // No release: the feed answers 404.
    void setRelease(std::optional<Release> release) { release_ = std::move(release); }
    const std::optional<Release>& release() const { return release_; }

    // The answer to a request under /releases/, or nothing for other paths.
    std::optional<HttpResponse> handle(const HttpRequest& request) const;

private:
    QByteArray appcast(const HttpRequest& request) const;

    QByteArray seed_;
    std::optional<Release> release_;
};

}  // namespace parlo::devserver
