/*
 * Qt Test suite for the settings record and the bloc that loads and saves it. The pure tests check
 * three things on AppSettings: its exact JSON text, which stored records it reads or rejects, and
 * how copyWith and toLocale behave. The bloc tests build an AppSettingsBloc over a key-value
 * store, seed or inspect the raw stored text, and check what the bloc publishes. Two local stores
 * shape the bloc's I/O: one holds reads until released, so an update can run ahead of the initial
 * load, and one fails every write. Errors the async code reports as uncaught are collected per
 * test and counted.
 */
#include "parlo_db/settings/app_settings.h"
#include "parlo_db/settings/app_settings_bloc.h"
#include "tamber_utils/async/uncaught_error.h"
#include "tamber_utils/storage/shared_preferences_key_value_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

using namespace parlo;
using tamber::SelectedValue;

namespace {

// Exact text of the default record. Tests compare strings, so key order and compact formatting are
// part of what is checked.
const QString kDefaultJson = QStringLiteral(
    "{\"theme_mode\":\"system\",\"locale\":\"system\",\"home_page_type\":\"expanded\","
    "\"auto_paste_type\":\"cursor\",\"language_mode\":\"german\",\"floating\":false,"
    "\"translucent\":true,\"hotkeys\":[8589934855],\"input_device_id\":null,"
    "\"enable_post_processing\":true,\"accepted_app_terms\":false}");

// Goes through toData and the library's JSON writer, so the result shows the field order the
// record writes.
QString encode(const AppSettings& settings) {
    return tamber::JsonValue(settings.toData()).toJsonText();
}

// QJsonDocument::fromJson returns a null document on a parse error, whose object() is empty, so
// text that is not a JSON object reaches fromData as {}.
AppSettings decode(const QString& json) {
    return AppSettings::fromData(QJsonDocument::fromJson(json.toUtf8()).object());
}

// A store that holds its answers until released, to reorder a load against an update.
class GatedStore : public QObject, public tamber::KeyValueStore {
    Q_OBJECT
public:
    // Only keeps a reference, so the wrapped store must outlive this one.
    explicit GatedStore(tamber::KeyValueStore& inner) : inner_(inner) {}
    void release() { Q_EMIT released(); }
    // Each read waits for the next released() emission. A read started after release() has already
    // fired would wait for another one.
    QCoro::Task<std::optional<QString>> getString(QString key) override {
        co_await qCoro(this, &GatedStore::released);
        co_return co_await inner_.getString(key);
    }
    // Writes and removals are not gated, so an update can finish while the initial read is still
    // held.
    QCoro::Task<> setString(QString key, QString value) override {
        return inner_.setString(std::move(key), std::move(value));
    }
    QCoro::Task<> removeValue(QString key) override { return inner_.removeValue(std::move(key)); }
Q_SIGNALS:
    void released();

private:
    tamber::KeyValueStore& inner_;
};

// A store whose writes fail, as a full disk would.
class FailingWriteStore : public tamber::KeyValueStore {
public:
    // Reports nothing stored, so a bloc over this store starts from defaults.
    QCoro::Task<std::optional<QString>> getString(QString) override { co_return std::nullopt; }
    // The co_return makes this a coroutine, so the throw surfaces when the returned task is
    // awaited rather than at the call.
    QCoro::Task<> setString(QString, QString) override {
        throw tamber::KeyValueStoreError("disk full");
        co_return;
    }
    QCoro::Task<> removeValue(QString) override { co_return; }
};

}  // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private:
    // Recreated in init() with a fresh namespace for every test function.
    std::unique_ptr<tamber::SharedPreferencesKeyValueStore> store_;
    // Filled by the handler set in initTestCase; the bloc tests count its entries.
    QStringList uncaught_;

    // Reads the raw text the bloc stored under its key, blocking until the store answers.
    std::optional<QString> storedText() {
        return tamber::testing::waitFor(store_->getString(AppSettingsBloc::kStoreKey));
    }

private Q_SLOTS:
    void initTestCase() {
        // Test mode points QStandardPaths at test-only locations, keeping the runs out of the
        // user's real data.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("ParloTests"));
        QCoreApplication::setApplicationName(QStringLiteral("parlo_settings_test"));
        // Records a description of each error reported as uncaught, so tests can check that
        // loading problems are reported but do not throw.
        tamber::setUncaughtErrorHandler([this](std::exception_ptr error, const QString&) {
            uncaught_.append(tamber::describeError(error));
        });
    }

    void init() {
        // Each test gets its own namespace: the same storage, none of the other tests' entries.
        store_ = std::make_unique<tamber::SharedPreferencesKeyValueStore>(
            AppSettingsBloc::kStoreNamespace + QUuid::createUuid().toString());
        // Cleared here, so counts never carry over from an earlier test.
        uncaught_.clear();
    }

    void defaultRecordSerialisesExactly() {
        QCOMPARE(encode(AppSettings::defaults()), kDefaultJson);
        QCOMPARE(decode(kDefaultJson), AppSettings::defaults());
        // A JSON null as a whole record also reads as the defaults.
        QCOMPARE(AppSettings::fromData(QJsonValue(QJsonValue::Null)), AppSettings::defaults());
    }

    void readsStoredRecords_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");  // encoded form of the record read
        // Builds the expected text from the defaults plus the given changes, so each row spells
        // out only the fields that differ.
        const auto with = [](const AppSettingsChanges& changes) {
            return encode(AppSettings::defaults().copyWith(changes));
        };
        // Only theme_mode and locale are needed; every other field falls back to its default.
        QTest::newRow("only the required keys")
            << QStringLiteral("{\"theme_mode\":\"dark\",\"locale\":\"system\"}")
            << with({.themeMode = AppThemeMode::dark});
        // A null in an optional field means "use the default", not an error.
        QTest::newRow("nulls read as defaults")
            << QStringLiteral(
                   "{\"theme_mode\":\"system\",\"locale\":\"system\",\"floating\":null,\"hotkeys\":"
                   "null,\"home_page_type\":null,\"input_device_id\":null}")
            << kDefaultJson;
        // An empty list is kept as given and is not replaced by the default hotkeys.
        QTest::newRow("empty hotkey list stays empty")
            << QStringLiteral("{\"theme_mode\":\"system\",\"locale\":\"system\",\"hotkeys\":[]}")
            << with({.hotkeys = QList<LogicalKey>{}});
        // Key ids are taken in order with no range check; the first id here equals
        // LogicalKey::controlLeft().
        QTest::newRow("any integer is a key id, in order")
            << QStringLiteral(
                   "{\"theme_mode\":\"system\",\"locale\":\"system\",\"hotkeys\":[8589934848,97,"
                   "123456789012]}")
            << with({.hotkeys = QList<LogicalKey>{LogicalKey::controlLeft(), LogicalKey{97},
                                                  LogicalKey{123456789012}}});
        // The unknown key is dropped on write; every known field is kept as given.
        QTest::newRow("every field set")
            << QStringLiteral(
                   "{\"theme_mode\":\"light\",\"locale\":\"de\",\"home_page_type\":\"small\","
                   "\"auto_paste_type\":\"cursorViaClipboard\",\"language_mode\":\"all\","
                   "\"floating\":true,\"translucent\":false,\"hotkeys\":[8589934852,48],\"input_"
                   "device_id\":\"alsa_input.usb\",\"enable_post_processing\":false,\"accepted_app_"
                   "terms\":true,\"unknown\":1}")
            << QStringLiteral(
                   "{\"theme_mode\":\"light\",\"locale\":\"de\",\"home_page_type\":\"small\","
                   "\"auto_paste_type\":\"cursorViaClipboard\",\"language_mode\":\"all\","
                   "\"floating\":true,\"translucent\":false,\"hotkeys\":[8589934852,48],\"input_"
                   "device_id\":\"alsa_input.usb\",\"enable_post_processing\":false,\"accepted_app_"
                   "terms\":true}");
    }
    void readsStoredRecords() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(encode(decode(json)), expected);
    }

    // Each row must make fromData throw AppSettingsFormatError. Required fields may be neither
    // missing nor null, enum names match case-sensitively, unknown enum values fail even in
    // optional fields, and strings are not coerced to bools, numbers or ids.
    void rejectsUnreadableRecords_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("locale missing") << QStringLiteral("{\"theme_mode\":\"system\"}");
        QTest::newRow("theme_mode missing") << QStringLiteral("{\"locale\":\"system\"}");
        QTest::newRow("theme_mode null")
            << QStringLiteral("{\"theme_mode\":null,\"locale\":\"system\"}");
        QTest::newRow("wrong-case enum")
            << QStringLiteral("{\"theme_mode\":\"Dark\",\"locale\":\"system\"}");
        QTest::newRow("unknown optional enum") << QStringLiteral(
            "{\"theme_mode\":\"system\",\"locale\":\"system\",\"auto_paste_type\":\"paste\"}");
        QTest::newRow("bool as string") << QStringLiteral(
            "{\"theme_mode\":\"system\",\"locale\":\"system\",\"floating\":\"true\"}");
        QTest::newRow("fractional key id") << QStringLiteral(
            "{\"theme_mode\":\"system\",\"locale\":\"system\",\"hotkeys\":[1.5]}");
        QTest::newRow("key id as string") << QStringLiteral(
            "{\"theme_mode\":\"system\",\"locale\":\"system\",\"hotkeys\":[\"97\"]}");
        QTest::newRow("hotkeys not a list")
            << QStringLiteral("{\"theme_mode\":\"system\",\"locale\":\"system\",\"hotkeys\":97}");
        QTest::newRow("device id as number") << QStringLiteral(
            "{\"theme_mode\":\"system\",\"locale\":\"system\",\"input_device_id\":3}");
    }
    void rejectsUnreadableRecords() {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(AppSettingsFormatError, decode(json));
    }

    // Fields left out of the changes keep their values.
    void copyWithKeepsOtherFieldsAndHandlesDeviceChoice() {
        const AppSettings german = decode(QStringLiteral(
            "{\"theme_mode\":\"dark\",\"locale\":\"de\",\"input_device_id\":\"mic-1\"}"));
        const AppSettings changed = german.copyWith({.floating = true});
        QCOMPARE(changed.locale(), AppLocale::de);
        QCOMPARE(changed.themeMode(), AppThemeMode::dark);
        QCOMPARE(changed.inputDeviceId(), std::optional<QString>(QStringLiteral("mic-1")));
        QVERIFY(changed.floating());
        // Setting floating back gives a record equal to the original, so equality is by value.
        QCOMPARE(changed.copyWith({.floating = false}), german);

        // Wrapping the device choice in SelectedValue tells "set to none" apart from "leave
        // unchanged"; leaving it out above kept mic-1.
        const AppSettings cleared =
            german.copyWith({.inputDeviceId = SelectedValue<std::optional<QString>>{std::nullopt}});
        QCOMPARE(cleared.inputDeviceId(), std::nullopt);
        const AppSettings other = german.copyWith(
            {.inputDeviceId = SelectedValue<std::optional<QString>>{QStringLiteral("mic-2")}});
        QCOMPARE(other.inputDeviceId(), std::optional<QString>(QStringLiteral("mic-2")));
    }

    // system returns the fallback unchanged, while en and de ignore it.
    void localeFollowsChoiceOrFallback() {
        const QLocale fallback(QLocale::French, QLocale::Canada);
        QCOMPARE(toLocale(AppLocale::system, fallback), fallback);
        QCOMPARE(toLocale(AppLocale::en, fallback).language(), QLocale::English);
        QCOMPARE(toLocale(AppLocale::de, fallback).language(), QLocale::German);
    }

    void firstStartUsesDefaultsAndWritesAllKeysOnFirstChange() {
        AppSettingsBloc bloc(*store_);
        // The defaults are published as soon as the bloc is built, before any load completes.
        QCOMPARE(bloc.settings().value(), std::optional<AppSettings>(AppSettings::defaults()));
        QVERIFY(!storedText().has_value());  // defaults are not written back

        tamber::testing::waitFor(bloc.updateAppSettingsBuilder(
            [](const AppSettings& s) { return s.copyWith({.enablePostProcessing = false}); }));
        // The first update writes the whole record, with only enable_post_processing changed.
        QCOMPARE(*storedText(), QString(kDefaultJson)
                                    .replace(QStringLiteral("\"enable_post_processing\":true"),
                                             QStringLiteral("\"enable_post_processing\":false")));
        QVERIFY(uncaught_.isEmpty());
    }

    void loadsStoredRecordAndPublishesIt() {
        tamber::testing::waitFor(store_->setString(
            AppSettingsBloc::kStoreKey,
            QStringLiteral("{\"theme_mode\":\"dark\",\"locale\":\"en\",\"floating\":true}")));
        AppSettingsBloc bloc(*store_);
        QList<std::optional<AppSettings>> seen;
        // Loading is asynchronous, so emissions are collected and waited for rather than checked
        // right after construction.
        auto subscription = bloc.settings().listen([&](const auto& s) { seen.append(s); });
        QTRY_VERIFY(!seen.isEmpty() && seen.last()->themeMode() == AppThemeMode::dark);
        QCOMPARE(bloc.settings().value()->locale(), AppLocale::en);
        QVERIFY(bloc.settings().value()->floating());
        // The stored text had no hotkeys, so the default list is used.
        QCOMPARE(bloc.settings().value()->hotkeys(), QList<LogicalKey>{LogicalKey::metaRight()});
    }

    // Unlike the decode rows, these include text that is not JSON or not an object, which the bloc
    // must also survive.
    void unreadableStoredTextKeepsDefaultsAndReportsError_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << QStringLiteral("{theme_mode: dark");
        QTest::newRow("not an object") << QStringLiteral("[1,2]");
        QTest::newRow("wrong-case enum")
            << QStringLiteral("{\"theme_mode\":\"Dark\",\"locale\":\"system\"}");
        QTest::newRow("missing locale") << QStringLiteral("{\"theme_mode\":\"dark\"}");
        QTest::newRow("fractional key id")
            << QStringLiteral("{\"theme_mode\":\"dark\",\"locale\":\"system\",\"hotkeys\":[2.5]}");
    }
    void unreadableStoredTextKeepsDefaultsAndReportsError() {
        QFETCH(QString, stored);
        tamber::testing::waitFor(store_->setString(AppSettingsBloc::kStoreKey, stored));
        AppSettingsBloc bloc(*store_);
        // The load failure is reported exactly once, through the uncaught-error handler, not
        // thrown.
        QTRY_COMPARE(uncaught_.size(), 1);
        QCOMPARE(bloc.settings().value(), std::optional<AppSettings>(AppSettings::defaults()));
        // The unreadable text is not repaired on load; only the next update replaces it.
        QCOMPARE(*storedText(), stored);  // untouched until the next update

        tamber::testing::waitFor(bloc.updateAppSettings(AppSettings::defaults()));
        QCOMPARE(*storedText(), kDefaultJson);
    }

    // The update publishes the new record before writing. A failed write is rethrown to the
    // awaiting caller, and the published value is not rolled back.
    void updatePublishesBeforeWriteAndFailedWriteReachesCaller() {
        FailingWriteStore failing;
        AppSettingsBloc bloc(failing);
        const AppSettings dark =
            AppSettings::defaults().copyWith({.themeMode = AppThemeMode::dark});
        QVERIFY_THROWS_EXCEPTION(tamber::KeyValueStoreError,
                                 tamber::testing::waitFor(bloc.updateAppSettings(dark)));
        // The dark record stays published even though it was never stored.
        QCOMPARE(bloc.settings().value(), std::optional<AppSettings>(dark));
    }

    // The held read lets the update finish first. After release, the loaded light record must not
    // replace the newer dark one.
    void updateDuringInitialLoadIsNotOverwrittenByTheLoad() {
        tamber::testing::waitFor(
            store_->setString(AppSettingsBloc::kStoreKey,
                              QStringLiteral("{\"theme_mode\":\"light\",\"locale\":\"system\"}")));
        GatedStore gated(*store_);
        AppSettingsBloc bloc(gated);
        const AppSettings dark =
            AppSettings::defaults().copyWith({.themeMode = AppThemeMode::dark});
        tamber::testing::waitFor(bloc.updateAppSettings(dark));
        gated.release();
        // Lets the released read and the bloc's continuation run before the checks.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(bloc.settings().value()->themeMode(), AppThemeMode::dark);
        // The store still holds the update's record, so the load wrote nothing back.
        QCOMPARE(decode(*storedText()).themeMode(), AppThemeMode::dark);
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
