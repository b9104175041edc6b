#pragma once

#include "parlo_db/settings/logical_key.h"

#include <QLabel>
#include <QList>

namespace parlo {

// How to start a dictation with the given hotkey.
QString recordingInstructionText(const QList<LogicalKey>& hotkeys);

// The instruction of the idle bar, following the configured hotkey. Build it inside the
// settings' provider (pass its parent).
class RecordingInstruction : public QLabel {
    Q_OBJECT
public:
    explicit RecordingInstruction(QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
};

}  // namespace parlo
