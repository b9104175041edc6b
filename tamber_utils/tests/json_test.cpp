#include "tamber_utils/json/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tamber;

class JsonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsKeyOrderAndWritesCompactText() {
        const JsonValue value(JsonObject{
            {QStringLiteral("z"), JsonValue(true)},
            {QStringLiteral("a"), JsonValue(JsonArray{JsonValue(8589934855LL), JsonValue(-1)})},
            {QStringLiteral("m"), JsonValue()},
            {QStringLiteral("f"), JsonValue(1.5)},
            {QStringLiteral("w"), JsonValue(2.0)},
        });
        QCOMPARE(
            value.toJsonText(),
            QStringLiteral("{\"z\":true,\"a\":[8589934855,-1],\"m\":null,\"f\":1.5,\"w\":2.0}"));
    }

    void escapesStringsLikeStandardJson() {
        const QString text = QStringLiteral("q\"b\\ n\n t\t ü € \x01 /");
        const QString encoded = quoteJsonString(text);
        QCOMPARE(encoded, QStringLiteral("\"q\\\"b\\\\ n\\n t\\t ü € \\u0001 /\""));
        // Any JSON reader gets the text back.
        const auto parsed = QJsonDocument::fromJson(("[" + encoded + "]").toUtf8());
        QCOMPARE(parsed.array().at(0).toString(), text);
    }
};

QTEST_GUILESS_MAIN(JsonTest)
#include "json_test.moc"
