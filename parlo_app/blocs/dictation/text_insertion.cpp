#include "parlo_app/blocs/dictation/text_insertion.h"

#include "quillpost/client/quillpost.h"
#include "tamber_components/toasts.h"

namespace parlo {

namespace {

quillpost::PasteMode toPasteMode(AutoPasteType type) {
    switch (type) {
        case AutoPasteType::cursor:
            return quillpost::PasteMode::cursor;
        case AutoPasteType::cursorViaClipboard:
            return quillpost::PasteMode::cursorViaClipboard;
        case AutoPasteType::clipboard:
            return quillpost::PasteMode::clipboard;
        case AutoPasteType::none:
            return quillpost::PasteMode::none;
    }
    return quillpost::PasteMode::none;
}

}  // namespace

AutoPaste textInsertionAutoPaste(AppSettingsBloc& settings) {
    return [&settings](const QString& text) {
        const std::optional<AppSettings>& current = settings.settings().value();
        const AutoPasteType type = current ? current->autoPasteType() : AutoPasteType::cursor;
        quillpost::autoPasteText(text, toPasteMode(type), [](const QString& error) {
            tamber::ToastBuilder::showAutoCloseToast(QStringLiteral("Error pasting text"), error,
                                                     tamber::ToastType::error);
        });
    };
}

}  // namespace parlo
