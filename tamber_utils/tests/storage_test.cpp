#include "tamber_utils/storage/file_store.h"
#include "tamber_utils/storage/secure_key_value_store.h"
#include "tamber_utils/storage/shared_preferences_key_value_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QCoroTask>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace tamber;

namespace {

// A JSON text with the characters that preference files like to mangle.
const QString kTrickyText =
    QStringLiteral("{\"a\":\"x, y; z\",\"b\":[1,2],\"c\":\"\u00e4\\n\\\"q\\\" = 1\"}");

QString captureError(QCoro::Task<>&& task) {
    try {
        testing::waitFor(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

}  // namespace

class StorageTest : public QObject {
    Q_OBJECT

private:
    QString uniqueNamespace_;

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("ParloTests"));
        QCoreApplication::setApplicationName(QStringLiteral("parlo_storage_test"));
    }

    void init() { uniqueNamespace_ = QUuid::createUuid().toString(QUuid::WithoutBraces); }

    void plainStoresWithSameNamespaceShareEntries() {
        SharedPreferencesKeyValueStore writer(uniqueNamespace_);
        SharedPreferencesKeyValueStore reader(uniqueNamespace_);
        SharedPreferencesKeyValueStore elsewhere(uniqueNamespace_ + QStringLiteral("_other"));

        QCOMPARE(testing::waitFor(reader.getString(QStringLiteral("app_settings"))), std::nullopt);
        testing::waitFor(writer.setString(QStringLiteral("app_settings"), kTrickyText));
        QCOMPARE(testing::waitFor(reader.getString(QStringLiteral("app_settings"))), kTrickyText);
        QCOMPARE(testing::waitFor(elsewhere.getString(QStringLiteral("app_settings"))),
                 std::nullopt);

        // Stored under "namespace.key".
        SharedPreferencesKeyValueStore unnamespaced;
        QCOMPARE(testing::waitFor(
                     unnamespaced.getString(uniqueNamespace_ + QStringLiteral(".app_settings"))),
                 kTrickyText);

        testing::waitFor(reader.removeValue(QStringLiteral("app_settings")));
        testing::waitFor(
            reader.removeValue(QStringLiteral("app_settings")));  // nothing there: no error
        QCOMPARE(testing::waitFor(writer.getString(QStringLiteral("app_settings"))), std::nullopt);
    }

    void secureStoreRoundTripsAndIsSeparateFromPlainStore() {
        if (qEnvironmentVariableIsSet("PARLO_EXPECT_NO_SECRET_SERVICE")) {
            QSKIP("runs in the environment with a Secret Service");
        }
        SecureKeyValueStore secure(uniqueNamespace_);
        SharedPreferencesKeyValueStore plain(uniqueNamespace_);
        const QString key = QStringLiteral("parlo_auth_session");

        testing::waitFor(secure.setString(key, kTrickyText));
        QCOMPARE(testing::waitFor(SecureKeyValueStore(uniqueNamespace_).getString(key)),
                 kTrickyText);
        QCOMPARE(testing::waitFor(plain.getString(key)), std::nullopt);

        testing::waitFor(plain.setString(key, QStringLiteral("plain copy")));
        QCOMPARE(testing::waitFor(secure.getString(key)), kTrickyText);

        testing::waitFor(secure.setString(key, QStringLiteral("replaced")));
        QCOMPARE(testing::waitFor(secure.getString(key)), QStringLiteral("replaced"));
        testing::waitFor(secure.removeValue(key));
        testing::waitFor(secure.removeValue(key));  // nothing there: no error
        QCOMPARE(testing::waitFor(secure.getString(key)), std::nullopt);
        QCOMPARE(testing::waitFor(plain.getString(key)), QStringLiteral("plain copy"));
    }

    void secureStoreWithoutSecretServiceFails() {
        if (!qEnvironmentVariableIsSet("PARLO_EXPECT_NO_SECRET_SERVICE")) {
            QSKIP("runs as its own test without a session bus");
        }
        SecureKeyValueStore secure(uniqueNamespace_);
        const QString error =
            captureError(secure.setString(QStringLiteral("k"), QStringLiteral("secret")));
        QVERIFY2(error.startsWith(
                     QStringLiteral("Secure storage is unavailable: no D-Bus session bus (")),
                 qPrintable(error));
        const QString readError = [&] {
            try {
                testing::waitFor(secure.getString(QStringLiteral("k")));
            } catch (const KeyValueStoreError& e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        }();
        QVERIFY2(readError.startsWith(QStringLiteral("Secure storage is unavailable")),
                 qPrintable(readError));
    }

    void fileStoreFoldersAndFiles() {
        QTemporaryDir temp;
        const QString base = temp.filePath(QStringLiteral("library/recording_file_store"));
        IOFileStore store(CommonFileStoreOptions{base});
        QCOMPARE(store.buildPath(QStringLiteral("recordings/a.flac")),
                 base + QStringLiteral("/recordings/a.flac"));

        // Creating re-creates the missing base folder too; creating twice is fine.
        testing::waitFor(store.createFolderRecursively(QStringLiteral("recordings")));
        testing::waitFor(store.createFolderRecursively(QStringLiteral("recordings")));
        QFile file(store.buildPath(QStringLiteral("recordings/a.flac")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x00\x01\xfe", 3));
        file.close();
        QCOMPARE(testing::waitFor(store.readFileBinary(QStringLiteral("recordings/a.flac"))),
                 QByteArray("\x00\x01\xfe", 3));

        testing::waitFor(store.deleteFolder(QStringLiteral("recordings")));
        QVERIFY(!QFile::exists(store.buildPath(QStringLiteral("recordings"))));
        QVERIFY(captureError(store.deleteFolder(QStringLiteral("recordings")))
                    .contains(QStringLiteral("No such folder")));
        QVERIFY(!captureError(store.deleteFile(QStringLiteral("recordings/a.flac"))).isEmpty());
        try {
            testing::waitFor(store.readFileBinary(QStringLiteral("recordings/a.flac")));
            QFAIL("reading a missing file must fail");
        } catch (const FileStoreError& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("a.flac")));
        }
    }

    void libraryPathIsPerUserAppData() {
        const QString path = testing::waitFor(getIOSafeLibraryPath());
        QVERIFY(!path.isEmpty());
        QVERIFY(path.endsWith(QStringLiteral("parlo_storage_test")));
    }
};

QTEST_GUILESS_MAIN(StorageTest)
#include "storage_test.moc"
