/*
 * Tests RecordingActions against a real SQLite file and audio file in a temporary directory. Each
 * test builds a History, which inserts one recording, optionally edits its text, and writes a
 * placeholder audio file. The copy test checks the clipboard text and the auto-closing toast. The
 * delete test checks that the dialog appears and that the row and file remain or go, depending on
 * which button is clicked.
 */
#include "parlo_app/actions/recording_actions.h"

#include "tamber_components/buttons.h"
#include "tamber_components/modals.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/storage/file_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace parlo;

// Registers the optional text so it can be a data column.
Q_DECLARE_METATYPE(std::optional<QString>)

class RecordingActionsTest : public QObject {
    Q_OBJECT

    // A history of one recording: its row in a SQLite file and its audio file.
    struct History {
        // Members are built in declaration order: the directory exists before the database and
        // file store use its paths, and actions comes after the two objects it references.
        QTemporaryDir dir;
        AppDatabase database{DbUtils::openDatabaseFile(dir.filePath(QStringLiteral("app.sqlite")))};
        RecordingFileStore files{
            std::make_shared<tamber::IOFileStore>(tamber::CommonFileStoreOptions{dir.path()})};
        RecordingActions actions{database, files};
        tamber::ToastArea window;
        Recording recording;
        QString audioPath;

        // Every History row has the generated text "Guten Morgen".
        explicit History(std::optional<QString> editedText = std::nullopt) {
            const AppSession session =
                tamber::testing::waitFor(database.appSessionsDao().insertAppSession());
            const RecordingId id = RecordingId::generate();
            recording = tamber::testing::waitFor(
                database.recordingsDao().insertRecording(RecordingsTableCompanion::insert(
                    CloudRecordingId(id.id()), session.id, QStringLiteral("m1"),
                    QStringLiteral("Guten Morgen"), RecordingStatus::waiting,
                    RecordingFileType::flac, std::chrono::milliseconds(1500), id)));
            if (editedText) {
                RecordingsTableCompanion edit;
                edit.id = id;
                edit.editedText = editedText;
                tamber::testing::waitFor(database.recordingsDao().updateRecording(edit));
                // The row is read back so recording carries the edited text.
                recording = *tamber::testing::waitFor(database.recordingsDao().getRecording(id));
            }
            tamber::testing::waitFor(files.createDirectory());
            audioPath = tamber::testing::waitFor(
                files.getRecordingPath(RecordingExtension::fileReference(recording)));
            QFile audio(audioPath);
            audio.open(QIODevice::WriteOnly);
            // Four placeholder bytes are enough for the file's existence to be checked after a
            // delete.
            audio.write("fLaC");
            audio.close();
            window.resize(600, 500);
            window.show();
        }
        bool rowExists() {
            return tamber::testing::waitFor(database.recordingsDao().getRecording(recording.id))
                .has_value();
        }
    };

private Q_SLOTS:
    // Test mode keeps standard paths apart from a real user's files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("ParloTests")); }

    void copiesEditedOrGeneratedText_data() {
        QTest::addColumn<std::optional<QString>>("edited");
        QTest::addColumn<QString>("copied");
        QTest::newRow("generated") << std::optional<QString>() << "Guten Morgen";
        QTest::newRow("edited") << std::optional<QString>("Guten Abend") << "Guten Abend";
        // An empty edit copies empty text, not the generated text.
        QTest::newRow("edited to empty") << std::optional<QString>("") << "";
    }
    void copiesEditedOrGeneratedText() {
        QFETCH(std::optional<QString>, edited);
        QFETCH(QString, copied);
        History history(edited);
        // Filled beforehand so an unchanged clipboard cannot pass the check.
        QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
        RecordingActions::copyToClipboard(history.recording);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        const auto toasts = history.window.toasts();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0]->title(), QStringLiteral("Aufzeichnung in die Zwischenablage kopiert"));
        QCOMPARE(toasts[0]->type(), tamber::ToastType::info);
        QVERIFY(toasts[0]->closesItself());
        // The toast closes itself after one second; five seconds leave room for that.
        QTRY_VERIFY_WITH_TIMEOUT(history.window.toasts().isEmpty(), 5000);
    }

    void deleteAsksFirst_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void deleteAsksFirst() {
        QFETCH(bool, confirm);
        History history(QStringLiteral("Guten Abend"));
        // The coroutine runs until it awaits the dialog, so the modal route exists once this call
        // returns.
        auto deletion = history.actions.deleteRecording(&history.window, history.recording);
        auto* route = history.window.findChild<tamber::ModalRoute*>();
        QVERIFY(route);
        QCOMPARE(route->resolved().presentation, tamber::ModalPresentation::dialog);
        const QString expected =
            QStringLiteral(
                "Bist du sicher, dass du diese Aufzeichnung mit dem Transkript: "
                "\"Guten Abend\" vom ") +
            history.recording.createdAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")) +
            QStringLiteral(" löschen möchtest?");
        QCOMPARE(RecordingActions::deleteConfirmationMessage(history.recording), expected);
        bool shown = false;
        for (QLabel* label : route->findChildren<QLabel*>()) {
            shown = shown || label->text() == expected;
        }
        QVERIFY2(shown, "the dialog does not show the message");
        // Buttons are found by object name; which one is clicked decides the awaited result.
        QTest::mouseClick(
            route->findChild<tamber::Button*>(confirm ? QStringLiteral("confirmButton")
                                                      : QStringLiteral("cancelButton")),
            Qt::LeftButton);
        QCOMPARE(tamber::testing::waitFor(std::move(deletion)), confirm);
        QCOMPARE(history.rowExists(), !confirm);
        QCOMPARE(QFile::exists(history.audioPath), !confirm);
    }

    void messageUsesGeneratedTextAndCreationDate() {
        Recording recording;
        recording.generatedText = QStringLiteral("Hallo");
        // Built in local time, so toLocalTime keeps the day and the message reads 07.03.2024.
        recording.createdAt = QDateTime(QDate(2024, 3, 7), QTime(10, 0));
        QCOMPARE(RecordingActions::deleteConfirmationMessage(recording),
                 QStringLiteral("Bist du sicher, dass du diese Aufzeichnung mit dem Transkript: "
                                "\"Hallo\" vom 07.03.2024 löschen möchtest?"));
    }
};

QTEST_MAIN(RecordingActionsTest)
#include "recording_actions_test.moc"
