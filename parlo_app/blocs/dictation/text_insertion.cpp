#include "parlo_app/blocs/dictation/text_insertion.h"

#include "quillpost/client/quillpost.h"
#include "tamber_components/toasts.h"

namespace parlo {

AutoPaste textInsertionAutoPaste(AppSettingsBloc& settings) {
    return [&settings](const QString& text) {
        const std::optional<AppSettings>& current = settings.settings().value();
        const AutoPasteType type = current ? current->autoPasteType() : AutoPasteType::cursor;
        quillpost::autoPasteText(text, type, [](const QString& error) {
            tamber::ToastBuilder::showAutoCloseToast(QStringLiteral("Error pasting text"), error,
                                                     tamber::ToastType::error);
        });
    };
}

}  // namespace parlo
