#include "parlo_app/blocs/hotkey/hotkey_bloc.h"

#include "parlo_app/utils/hotkeys.h"
#include "parlo_app/utils/key_events.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/async/uncaught_error.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace parlo {

HotkeyBloc::HotkeyBloc(DictationBloc& dictation, AppSettingsBloc& settings,
                       NavigationBloc& navigation, parlo_native_tools::HotkeyListener& keyboard,
                       QObject* parent)
    : tamber::BlocBase(parent),
      dictation_(dictation),
      settings_(settings),
      navigation_(navigation),
      keyboard_(keyboard) {}

void HotkeyBloc::start() {
    settingsSubscription_ =
        settings_.settings().listen([this](const std::optional<AppSettings>& value) {
            const QList<LogicalKey> keys = value ? value->hotkeys() : QList<LogicalKey>();
            if (!keys.isEmpty()) {
                registerHotkeys(keys);
            } else {
                tamber::unawaited(keyboard_.clearAll(), QStringLiteral("clearing hotkeys"));
            }
        });
}

void HotkeyBloc::registerHotkeys(const QList<LogicalKey>& keys) {
    tamber::unawaited(keyboard_.clearAll(), QStringLiteral("clearing hotkeys"));
    combinedSubscription_.cancel();
    combinedSubscription_ =
        HotkeyCombinerListener(keys, keyboard_)
            .stream()
            .listen([this](KeyEventType type) { onCombinedEvent(type); },
                    [](std::exception_ptr error) {
                        tamber::reportUncaughtError(std::move(error),
                                                    QStringLiteral("listening to the hotkey"));
                    });
}

void HotkeyBloc::onCombinedEvent(KeyEventType type) {
    const NavigationState state = navigation_.state().value();
    if (state != NavigationState::home && state != NavigationState::history) {
        return;
    }
    if (type == KeyEventType::down) {
        tamber::unawaited(dictation_.startRecording(), QStringLiteral("hotkey start"));
    } else {
        tamber::unawaited(dictation_.stopRecording(true), QStringLiteral("hotkey stop"));
    }
}

HotkeyFocusHandled::HotkeyFocusHandled(QWidget* page, AppSettingsBloc& settings,
                                       DictationBloc& dictation, QWidget* parent)
    : QWidget(parent), page_(page), settings_(settings), dictation_(dictation) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    setFocusPolicy(Qt::StrongFocus);
}

void HotkeyFocusHandled::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Takes the focus when shown unless a control inside already has it.
    if (!isAncestorOf(QApplication::focusWidget())) {
        setFocus(Qt::OtherFocusReason);
    }
}

QList<LogicalKey> HotkeyFocusHandled::hotkeys() const {
    const auto& value = settings_.settings().value();
    return value ? value->hotkeys() : QList<LogicalKey>();
}

bool HotkeyFocusHandled::allHeld(const QList<LogicalKey>& hotkeys) const {
    for (const LogicalKey key : hotkeys) {
        if (!held_.contains(key)) {
            return false;
        }
    }
    return true;
}

void HotkeyFocusHandled::keyPressEvent(QKeyEvent* event) {
    const auto key = logicalKeyFromKeyEvent(*event);
    const QList<LogicalKey> keys = hotkeys();
    if (event->isAutoRepeat() || !key || !keys.contains(*key)) {
        event->ignore();
        return;
    }
    held_.insert(*key);
    if (allHeld(keys)) {
        tamber::unawaited(dictation_.startRecording(), QStringLiteral("in-window hotkey start"));
    }
    event->accept();
}

void HotkeyFocusHandled::keyReleaseEvent(QKeyEvent* event) {
    const auto key = logicalKeyFromKeyEvent(*event);
    const QList<LogicalKey> keys = hotkeys();
    if (event->isAutoRepeat() || !key || !keys.contains(*key)) {
        event->ignore();
        return;
    }
    held_.remove(*key);
    if (!allHeld(keys)) {
        tamber::unawaited(dictation_.stopRecording(true), QStringLiteral("in-window hotkey stop"));
    }
    event->accept();
}

SetupHotkeysListenerBloc::SetupHotkeysListenerBloc(QList<LogicalKey> initial, QObject* parent)
    : tamber::BlocBase(parent), hotkeys_(std::move(initial)) {}

void SetupHotkeysListenerBloc::startListening() {
    isListening_.add(true);
    collected_.clear();
}

void SetupHotkeysListenerBloc::stopListening() {
    isListening_.add(false);
    collected_.clear();
}

void SetupHotkeysListenerBloc::handleRawKeyEvent(const RawKeyEvent& event) {
    if (!isListening_.value()) {
        return;
    }
    if (event.type == RawKeyEventType::down) {
        if (collected_.size() > 1) {
            collected_.clear();
        }
        if ((isModifierKey(event.key) || isLetterOrNumberKey(event.key)) &&
            !collected_.contains(event.key)) {
            collected_.append(event.key);
        }
    }
    if (isValidCollection()) {
        hotkeys_.add(collected_);
    }
}

void SetupHotkeysListenerBloc::handleKeyEvent(const QKeyEvent& event) {
    const auto key = logicalKeyFromKeyEvent(event);
    const RawKeyEventType type = event.isAutoRepeat()               ? RawKeyEventType::repeat
                                 : event.type() == QEvent::KeyPress ? RawKeyEventType::down
                                                                    : RawKeyEventType::up;
    // A key without a logical key is never collected but still counts as an event.
    handleRawKeyEvent({key.value_or(LogicalKey{0}), type});
}

void SetupHotkeysListenerBloc::resetToDefault() {
    hotkeys_.add({LogicalKey::metaRight()});
    isListening_.add(false);
    collected_.clear();
}

bool SetupHotkeysListenerBloc::isValidCollection() const {
    if (collected_.isEmpty()) {
        return false;
    }
    bool hasModifier = false;
    for (const LogicalKey key : collected_) {
        if (isModifierKey(key)) {
            hasModifier = true;
        } else if (!isLetterOrNumberKey(key)) {
            return false;
        }
    }
    return hasModifier;
}

}  // namespace parlo
