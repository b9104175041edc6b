/*
 * Shows the idle instruction for starting a dictation with the configured hotkey. The label
 * observes the settings and rewrites its text on each change. Its colour is picked by background
 * brightness and picked again whenever the palette or the parent changes.
 */
#include "parlo_app/pages/home/recording_instruction.h"

#include "parlo_app/utils/hotkeys.h"
#include "parlo_db/settings/app_settings_builder.h"
#include "tamber_components/theme.h"

#include <QEvent>

namespace parlo {

QString recordingInstructionText(const QList<LogicalKey>& hotkeys) {
    return QStringLiteral("Klicke den Aufnahme-Button oder halte ") + parseHotkey(hotkeys) +
           QStringLiteral(" gedrückt, um die Transkription starten");
}

RecordingInstruction::RecordingInstruction(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("recordingInstruction"));
    setWordWrap(true);
    setFont(tamber::uiFont(9));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    applyColor();
    AppSettingsBuilder::observe(this, [this](const std::optional<AppSettings>& settings) {
        // Without stored settings, the hotkeys of the default settings are described.
        setText(recordingInstructionText(settings.value_or(AppSettings()).hotkeys()));
    });
}

void RecordingInstruction::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new parent or palette can mean a different background, so the text colour is re-chosen.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyColor();
    }
}

void RecordingInstruction::applyColor() {
    const QColor color = tamber::onBrightness<QColor>(this, Qt::black, Qt::white);
    // setPalette itself sends a PaletteChange that leads back here. The check ends that loop,
    // because the second call finds the colour already set.
    if (palette().color(QPalette::WindowText) != color) {
        QPalette own = palette();
        own.setColor(QPalette::WindowText, color);
        setPalette(own);
    }
}

}  // namespace parlo
