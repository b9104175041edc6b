#include "devserver/release_feed.h"

#include <QRandomGenerator>

#include <openssl/evp.h>

#include <memory>

namespace parlo::devserver {

namespace {

constexpr qsizetype kSeedBytes = 32;
const QString kFeedPath = QStringLiteral("/releases/appcast/appcast-windows-msix.xml");
const QString kPackagePrefix = QStringLiteral("/releases/packages/");
const QString kNotesPath = QStringLiteral("/releases/notes.html");

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Key privateKey(const QByteArray& seed) {
    return Key(EVP_PKEY_new_raw_private_key(
                   EVP_PKEY_ED25519, nullptr,
                   reinterpret_cast<const unsigned char*>(seed.constData()), size_t(seed.size())),
               &EVP_PKEY_free);
}

QByteArray escaped(const QString& text) {
    return text.toHtmlEscaped().toUtf8();
}

QString packageName(const ReleaseFeed::Release& release) {
    return QStringLiteral("Parlo-%1.msix")
        .arg(release.shortVersion.isEmpty() ? release.version : release.shortVersion);
}

}  // namespace

ReleaseFeed::ReleaseFeed() {
    seed_.resize(kSeedBytes);
    QRandomGenerator::system()->generate(seed_.begin(), seed_.end());
}

bool ReleaseFeed::setSigningSeed(const QByteArray& seed) {
    if (seed.size() != kSeedBytes || !privateKey(seed)) {
        return false;
    }
    seed_ = seed;
    return true;
}

QByteArray ReleaseFeed::publicKey() const {
    const Key key = privateKey(seed_);
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
    return raw;
}

QByteArray ReleaseFeed::sign(const QByteArray& data) const {
    const Key key = privateKey(seed_);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get());
    EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
    return signature;
}

QByteArray ReleaseFeed::appcast(const HttpRequest& request) const {
    const Release& release = *release_;
    const QByteArray signature = release.signature.value_or(sign(release.package)).toBase64();
    // Relative addresses: the feed works on whatever port and host it is reached.
    Q_UNUSED(request);
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" "
        "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
        "  <channel>\n    <title>Parlo</title>\n    <item>\n      <title>Parlo " +
        escaped(release.shortVersion.isEmpty() ? release.version : release.shortVersion) +
        "</title>\n      <sparkle:version>" + escaped(release.version) + "</sparkle:version>\n";
    if (!release.shortVersion.isEmpty()) {
        xml += "      <sparkle:shortVersionString>" + escaped(release.shortVersion) +
               "</sparkle:shortVersionString>\n";
    }
    if (!release.minimumSystemVersion.isEmpty()) {
        xml += "      <sparkle:minimumSystemVersion>" + escaped(release.minimumSystemVersion) +
               "</sparkle:minimumSystemVersion>\n";
    }
    xml +=
        "      <sparkle:releaseNotesLink>" + kNotesPath.toUtf8() + "</sparkle:releaseNotesLink>\n";
    xml += "      <enclosure url=\"" + escaped(kPackagePrefix + packageName(release)) +
           "\" length=\"" + QByteArray::number(release.package.size()) +
           "\" type=\"application/msix\" sparkle:edSignature=\"" + signature + "\"/>\n";
    xml += "    </item>\n  </channel>\n</rss>\n";
    return xml;
}

std::optional<HttpResponse> ReleaseFeed::handle(const HttpRequest& request) const {
    if (!request.path.startsWith(QLatin1String("/releases/"))) {
        return std::nullopt;
    }
    if (request.method != "GET" || !release_) {
        return HttpResponse::text(request.method != "GET" ? 405 : 404, "No release\n");
    }
    if (request.path == kFeedPath) {
        HttpResponse response = HttpResponse::text(200, appcast(request));
        response.headers = {{"Content-Type", "application/rss+xml; charset=utf-8"}};
        return response;
    }
    if (request.path == kPackagePrefix + packageName(*release_)) {
        HttpResponse response = HttpResponse::text(200, release_->package);
        response.headers = {{"Content-Type", "application/octet-stream"}};
        return response;
    }
    if (request.path == kNotesPath) {
        HttpResponse response = HttpResponse::text(
            200, "<html><body><h1>Parlo " + escaped(release_->version) + "</h1></body></html>\n");
        response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        return response;
    }
    return HttpResponse::text(404, "Not found\n");
}

}  // namespace parlo::devserver
