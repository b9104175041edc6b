#include "parlo_app/updates/appcast.h"

#include <QXmlStreamReader>

namespace parlo {

namespace {

const QString kSparkleNamespace =
    QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

bool isSparkle(const QXmlStreamReader& reader, QLatin1String name) {
    return reader.namespaceUri() == kSparkleNamespace && reader.name() == name;
}

QString sparkleAttribute(const QXmlStreamAttributes& attributes, QLatin1String name) {
    return attributes.value(kSparkleNamespace, name).toString().trimmed();
}

void readEnclosure(const QXmlStreamReader& reader, const QUrl& feedUrl, AppcastItem& item) {
    const QXmlStreamAttributes attributes = reader.attributes();
    const QString url = attributes.value(QLatin1String("url")).toString().trimmed();
    if (!url.isEmpty()) {
        item.packageUrl = feedUrl.resolved(QUrl(url));
    }
    item.packageLength = attributes.value(QLatin1String("length")).toLongLong();
    item.edSignature = sparkleAttribute(attributes, QLatin1String("edSignature")).toLatin1();
    // The enclosure's attributes are the older spelling of the item's elements.
    const QString version = sparkleAttribute(attributes, QLatin1String("version"));
    if (!version.isEmpty()) {
        item.version = version;
    }
    const QString shortVersion = sparkleAttribute(attributes, QLatin1String("shortVersionString"));
    if (!shortVersion.isEmpty()) {
        item.shortVersion = shortVersion;
    }
}

AppcastItem readItem(QXmlStreamReader& reader, const QUrl& feedUrl) {
    AppcastItem item;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("enclosure") && reader.namespaceUri().isEmpty()) {
            readEnclosure(reader, feedUrl, item);
            reader.skipCurrentElement();
        } else if (reader.name() == QLatin1String("title") && reader.namespaceUri().isEmpty()) {
            item.title = reader.readElementText().trimmed();
        } else if (isSparkle(reader, QLatin1String("version"))) {
            item.version = reader.readElementText().trimmed();
        } else if (isSparkle(reader, QLatin1String("shortVersionString"))) {
            item.shortVersion = reader.readElementText().trimmed();
        } else if (isSparkle(reader, QLatin1String("minimumSystemVersion"))) {
            item.minimumSystemVersion = reader.readElementText().trimmed();
        } else if (isSparkle(reader, QLatin1String("releaseNotesLink"))) {
            item.releaseNotes = feedUrl.resolved(QUrl(reader.readElementText().trimmed()));
        } else {
            reader.skipCurrentElement();
        }
    }
    return item;
}

}  // namespace

std::vector<AppcastItem> parseAppcast(const QByteArray& document, const QUrl& feedUrl) {
    QXmlStreamReader reader(document);
    std::vector<AppcastItem> items;
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("rss")) {
        throw AppcastError("The feed is not an RSS document");
    }
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("channel")) {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() != QLatin1String("item")) {
                reader.skipCurrentElement();
                continue;
            }
            AppcastItem item = readItem(reader, feedUrl);
            if (!item.version.isEmpty() && item.packageUrl.isValid()) {
                items.push_back(std::move(item));
            }
        }
    }
    if (reader.hasError()) {
        throw AppcastError("The feed is not well-formed XML: " +
                           reader.errorString().toStdString());
    }
    return items;
}

}  // namespace parlo
