#pragma once

#include "parlo_db/settings/logical_key.h"

#include <QLabel>
#include <QList>
#include <QWidget>

namespace parlo {

// The hotkey's display text on a rounded chip, followed by a small edit icon.
class HotkeyChip : public QWidget {
public:
    explicit HotkeyChip(QWidget* parent = nullptr);
    void setHotkey(const QList<LogicalKey>& keys);
    QString text() const { return text_->text(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* text_;
};

}  // namespace parlo
