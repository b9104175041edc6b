#pragma once

#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_app/blocs/hotkey/hotkey_combiner_listener.h"
#include "parlo_app/blocs/navigation/navigation_bloc.h"

#include <QWidget>

namespace parlo {

// Registers the configured hotkey with the global keyboard listener and turns its combined
// signal into dictation starts and stops, on the home and history pages only.
class HotkeyBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    HotkeyBloc(DictationBloc& dictation, AppSettingsBloc& settings, NavigationBloc& navigation,
               parlo_native_tools::HotkeyListener& keyboard, QObject* parent = nullptr);

    static HotkeyBloc& of(const QWidget* context) {
        return tamber::BlocProvider<HotkeyBloc>::of(context);
    }

    // Begins observing the settings; every settings value re-registers the hotkey.
    void start();
    void registerHotkeys(const QList<LogicalKey>& keys);

private:
    void onCombinedEvent(KeyEventType type);

    DictationBloc& dictation_;
    AppSettingsBloc& settings_;
    NavigationBloc& navigation_;
    parlo_native_tools::HotkeyListener& keyboard_;
    tamber::Subscription combinedSubscription_;
    tamber::Subscription settingsSubscription_;
};

// Dictation while Parlo's own window has the keyboard focus: wraps a page (home, history) and
// handles the hotkey's key events that reach it. Left and right modifiers are told apart.
class HotkeyFocusHandled : public QWidget {
    Q_OBJECT
public:
    HotkeyFocusHandled(QWidget* page, AppSettingsBloc& settings, DictationBloc& dictation,
                       QWidget* parent = nullptr);

    QWidget* page() const { return page_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<LogicalKey> hotkeys() const;
    bool allHeld(const QList<LogicalKey>& hotkeys) const;

    QWidget* page_;
    AppSettingsBloc& settings_;
    DictationBloc& dictation_;
    QSet<LogicalKey> held_;
};

// What the hotkey setup dialog collects while the user presses keys.
class SetupHotkeysListenerBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    enum class RawKeyEventType { down, up, repeat };
    struct RawKeyEvent {
        LogicalKey key;
        RawKeyEventType type = RawKeyEventType::down;
    };

    explicit SetupHotkeysListenerBloc(QList<LogicalKey> initial, QObject* parent = nullptr);

    const tamber::DataSubject<bool>& isListening() const { return isListening_; }
    const tamber::DataSubject<QList<LogicalKey>>& hotkeys() const { return hotkeys_; }

    void startListening();
    void stopListening();
    void handleRawKeyEvent(const RawKeyEvent& event);
    // A Qt key event of the dialog's input area; keys without a logical key are passed as
    // keys that are never collected.
    void handleKeyEvent(const QKeyEvent& event);
    void resetToDefault();

private:
    bool isValidCollection() const;

    tamber::DataSubject<bool> isListening_{false};
    tamber::DataSubject<QList<LogicalKey>> hotkeys_;
    QList<LogicalKey> collected_;
};

}  // namespace parlo
