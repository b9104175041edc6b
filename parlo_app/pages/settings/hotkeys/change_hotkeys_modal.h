#pragma once

#include "parlo_app/blocs/hotkey/hotkey_bloc.h"

#include <QCoroTask>
#include <QList>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace parlo {

// The microphone of the listening state: grows from 0.8 to 1.2 times its size when it is
// first shown.
class GrowingIcon : public QWidget {
public:
    GrowingIcon(const QString& icon, int size, QWidget* parent = nullptr);
    qreal scale() const { return scale_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString icon_;
    int size_;
    qreal scale_ = 0.8;
    QVariantAnimation grow_;
    bool grown_ = false;
};

// The card of the hotkey dialog that collects keys while it has the keyboard focus and shows
// the listening or the idle state with the hotkey box.
class HotkeyInputArea : public QWidget {
    Q_OBJECT
public:
    HotkeyInputArea(SetupHotkeysListenerBloc& bloc, QWidget* parent = nullptr);
    QLabel* hotkeyBox() const { return box_; }
    bool showsListening() const { return listening_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void showState(bool listening, const QList<LogicalKey>& keys);

    SetupHotkeysListenerBloc& bloc_;
    QStackedLayout* states_;
    QWidget* listeningState_;
    QWidget* idleState_;
    QLabel* box_;
    bool listening_ = false;
};

// The body of the hotkey dialog: input area and the "Reset to Default" and "Save" actions.
class HotkeySetupView : public QWidget {
    Q_OBJECT
public:
    HotkeySetupView(const QList<LogicalKey>& hotkeys, QWidget* parent = nullptr);
    SetupHotkeysListenerBloc& bloc() { return *bloc_; }
    HotkeyInputArea* inputArea() const { return input_; }

Q_SIGNALS:
    void saved(const QList<LogicalKey>& hotkeys);

private:
    SetupHotkeysListenerBloc* bloc_;
    HotkeyInputArea* input_;
};

// The hotkey dialog. open() completes with the saved key list, or nothing when the dialog was
// closed in any other way.
class ChangeHotkeysModal {
public:
    explicit ChangeHotkeysModal(QList<LogicalKey> hotkeys) : hotkeys_(std::move(hotkeys)) {}
    QCoro::Task<std::optional<QList<LogicalKey>>> open(QWidget* context) const;

private:
    QList<LogicalKey> hotkeys_;
};

}  // namespace parlo
