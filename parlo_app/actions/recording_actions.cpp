/*
 * Provides the actions the history and details screens run on a stored recording. textOf chooses
 * the text that the copy and delete messages show. copyToClipboard puts it on the clipboard and
 * shows a one-second info toast. deleteRecording awaits a confirm dialog and, only on
 * confirmation, removes the database row and then the audio file.
 */
#include "parlo_app/actions/recording_actions.h"

#include "tamber_components/modals.h"
#include "tamber_components/toasts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace parlo {

QString RecordingActions::textOf(const Recording& recording) {
    // An edited text wins even when it is empty; only a missing edit falls back to the generated
    // text.
    return recording.editedText.value_or(recording.generatedText);
}

void RecordingActions::copyToClipboard(const Recording& recording) {
    QGuiApplication::clipboard()->setText(textOf(recording));
    tamber::ToastBuilder::showAutoCloseToast(
        QStringLiteral("Aufzeichnung in die Zwischenablage kopiert"), std::nullopt,
        tamber::ToastType::info, std::chrono::seconds(1));
}

QString RecordingActions::deleteConfirmationMessage(const Recording& recording) {
    // The date is shown in local time as day.month.year.
    return QStringLiteral("Bist du sicher, dass du diese Aufzeichnung mit dem Transkript: ") +
           u'"' + textOf(recording) + u'"' + QStringLiteral(" vom ") +
           recording.createdAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")) +
           QStringLiteral(" löschen möchtest?");
}

QCoro::Task<bool> RecordingActions::deleteRecording(QWidget* context, Recording recording) {
    tamber::ConfirmModal confirm{deleteConfirmationMessage(recording),
                                 tamber::ConfirmAction::deleteAction(), tamber::ModalType::dialog};
    const bool confirmed = co_await confirm.open(context);
    if (!confirmed) {
        co_return false;
    }
    // The companion carries only the id, which is all the delete receives.
    RecordingsTableCompanion row;
    row.id = recording.id;
    co_await database_.recordingsDao().deleteRecording(row);
    co_await fileStore_.deleteRecording(RecordingExtension::fileReference(recording));
    co_return true;
}

}  // namespace parlo
