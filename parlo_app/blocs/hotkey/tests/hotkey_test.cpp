#include "parlo_app/blocs/dictation/tests/dictation_test_support.h"
#include "parlo_app/blocs/hotkey/hotkey_bloc.h"
#include "parlo_app/utils/hotkeys.h"
#include "parlo_app/utils/key_events.h"
#include "tamber_utils/async/uncaught_error.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <map>

using namespace parlo;
using namespace parlo::testing;
using parlo_native_tools::KeyCodeEvent;
using parlo_native_tools::KeyCodeEventType;
using RawType = SetupHotkeysListenerBloc::RawKeyEventType;

Q_DECLARE_METATYPE(parlo::LogicalKey)
Q_DECLARE_METATYPE(QList<parlo::LogicalKey>)
Q_DECLARE_METATYPE(parlo::NavigationState)

namespace {

constexpr LogicalKey keyA = LogicalKey::letter('a');
constexpr LogicalKey keyB = LogicalKey::letter('b');
const LogicalKey keyF5{LogicalKeys::kF1 + 4};

// The keyboard listener's channel as the app sees it: every request in the order it was
// made, and key events sent to whatever is being listened to. It counts the streams it handed
// out that still exist and the listens still open, so that what a registration leaves behind
// shows.
class ChannelKeyboard final : public parlo_native_tools::HotkeyListener {
public:
    QStringList requests;
    int liveStreams = 0;

    tamber::Stream<KeyCodeEvent> listen(const QList<int>& keyCodes) override {
        QStringList codes;
        for (int code : keyCodes) {
            codes.append(QString::number(code));
        }
        const QString name = codes.join(',');
        auto alive = std::make_shared<Alive>(liveStreams);
        return tamber::Stream<KeyCodeEvent>::create(
            [this, name, alive](const tamber::StreamSink<KeyCodeEvent>& sink) {
                requests.append(QStringLiteral("listen ") + name);
                const int id = nextId_++;
                listening_.emplace(id, sink);
                return tamber::Subscription([this, name, id] {
                    listening_.erase(id);
                    requests.append(QStringLiteral("cancel ") + name);
                });
            });
    }
    QCoro::Task<> clearAll() override {
        requests.append(QStringLiteral("clear"));
        co_return;
    }
    void send(int code, KeyCodeEventType type) {
        for (const auto& [id, sink] : listening_) {
            sink.add(KeyCodeEvent{code, type});
        }
    }
    void fail(const QString& message) {
        for (const auto& [id, sink] : listening_) {
            sink.addError(std::make_exception_ptr(std::runtime_error(message.toStdString())));
        }
    }
    int listening() const { return static_cast<int>(listening_.size()); }

private:
    struct Alive {
        explicit Alive(int& count) : count_(count) { ++count_; }
        ~Alive() { --count_; }
        Alive(const Alive&) = delete;
        Alive& operator=(const Alive&) = delete;
        int& count_;
    };

    std::map<int, tamber::StreamSink<KeyCodeEvent>> listening_;
    int nextId_ = 0;
};

QList<LogicalKey> keys(std::initializer_list<LogicalKey> list) {
    return QList<LogicalKey>(list);
}

void setHotkeys(AppSettingsBloc& settings, QList<LogicalKey> hotkeys) {
    tamber::testing::waitFor(settings.updateAppSettings(
        settings.settings().value()->copyWith({.hotkeys = std::move(hotkeys)})));
}

// A key event as X11 delivers it, with the keysym that tells left from right.
QKeyEvent keyEvent(QEvent::Type type, int qtKey, quint32 keysym = 0, QString text = {},
                   bool repeat = false, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return QKeyEvent(type, qtKey, modifiers, 0, keysym, 0, text, repeat);
}

}  // namespace

class HotkeyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("ParloTests"));
        QCoreApplication::setApplicationName(QStringLiteral("parlo_hotkey_test"));
    }

    void nativeKeyCodes_data() {
        QTest::addColumn<qint64>("keyId");
        QTest::addColumn<int>("code");
        QTest::newRow("a") << qint64(0x61) << 65;
        QTest::newRow("z") << qint64(0x7a) << 90;
        QTest::newRow("0") << qint64(0x30) << 48;
        QTest::newRow("9") << qint64(0x39) << 57;
        QTest::newRow("numpad 0") << qint64(0x200000230) << 96;
        QTest::newRow("numpad 9") << qint64(0x200000239) << 105;
        QTest::newRow("F1") << qint64(0x100000801) << 112;
        QTest::newRow("F15") << qint64(0x10000080f) << 126;
        QTest::newRow("F16 has none") << qint64(0x100000810) << -1;
        QTest::newRow("space") << qint64(0x20) << 32;
        QTest::newRow("enter") << qint64(0x10000000d) << 13;
        QTest::newRow("backspace") << qint64(0x100000008) << 8;
        QTest::newRow("tab") << qint64(0x100000009) << 9;
        QTest::newRow("arrow down") << qint64(0x100000301) << 40;
        QTest::newRow("arrow left") << qint64(0x100000302) << 37;
        QTest::newRow("arrow right") << qint64(0x100000303) << 39;
        QTest::newRow("arrow up") << qint64(0x100000304) << 38;
        QTest::newRow("control left") << qint64(0x200000100) << 162;
        QTest::newRow("control right") << qint64(0x200000101) << 163;
        QTest::newRow("shift left") << qint64(0x200000102) << 160;
        QTest::newRow("shift right") << qint64(0x200000103) << 161;
        QTest::newRow("alt left") << qint64(0x200000104) << 164;
        QTest::newRow("alt right") << qint64(0x200000105) << 165;
        QTest::newRow("windows left as control") << qint64(0x200000106) << 162;
        QTest::newRow("windows right as control") << qint64(0x200000107) << 163;
        QTest::newRow("media record") << qint64(0x100000d30) << 121;
        QTest::newRow("unsided control") << LogicalKeys::kControl << -1;
        QTest::newRow("unsided windows") << LogicalKeys::kMeta << -1;
        QTest::newRow("escape") << LogicalKeys::kEscape << -1;
    }
    void nativeKeyCodes() {
        QFETCH(qint64, keyId);
        QFETCH(int, code);
        QCOMPARE(nativeKeyCodeFromLogicalKey(LogicalKey{keyId}), code);
    }

    void hotkeyTexts_data() {
        QTest::addColumn<QList<LogicalKey>>("hotkey");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QList<LogicalKey>() << "";
        QTest::newRow("default") << keys({LogicalKey::metaRight()}) << "Win (Rechts)";
        QTest::newRow("right control + a")
            << keys({LogicalKey::controlRight(), keyA}) << "Ctrl (Rechts) + A";
        QTest::newRow("modifier first")
            << keys({keyA, LogicalKey::shiftLeft()}) << "Shift (Links) + A";
        QTest::newRow("unsided") << keys({LogicalKey{LogicalKeys::kControl},
                                          LogicalKey{LogicalKeys::kAlt}})
                                 << "Ctrl + Alt";
        QTest::newRow("named key") << keys({LogicalKey::altLeft(), keyF5}) << "Alt (Links) + F5";
        QTest::newRow("space") << keys({LogicalKey::metaLeft(), LogicalKey{LogicalKeys::kSpace}})
                               << "Win (Links) + Space";
        QTest::newRow("digit") << keys({LogicalKey::altRight(), LogicalKey::digit('7')})
                               << "Alt (Rechts) + 7";
        QTest::newRow("key without label left out")
            << keys({LogicalKey::shiftRight(), LogicalKey{0x1ffffffff}}) << "Shift (Rechts)";
    }
    void hotkeyTexts() {
        QFETCH(QList<LogicalKey>, hotkey);
        QFETCH(QString, text);
        QCOMPARE(parseHotkey(hotkey), text);
    }

    void keyKinds() {
        for (const LogicalKey key :
             {LogicalKey::metaLeft(), LogicalKey::metaRight(), LogicalKey{LogicalKeys::kMeta},
              LogicalKey::controlLeft(), LogicalKey::controlRight(),
              LogicalKey{LogicalKeys::kControl}, LogicalKey::shiftLeft(), LogicalKey::shiftRight(),
              LogicalKey{LogicalKeys::kShift}, LogicalKey::altLeft(), LogicalKey::altRight(),
              LogicalKey{LogicalKeys::kAlt}}) {
            QVERIFY(isModifierKey(key));
            QVERIFY(!isLetterOrNumberKey(key));
        }
        QVERIFY(isLetterOrNumberKey(keyA));
        QVERIFY(isLetterOrNumberKey(LogicalKey::digit('0')));
        QVERIFY(!isLetterOrNumberKey(keyF5));
        QVERIFY(!isLetterOrNumberKey(LogicalKey{LogicalKeys::kNumpad0}));
        QVERIFY(!isLetterOrNumberKey(LogicalKey{u'ä'}));
        QVERIFY(!isModifierKey(keyA));
    }

    void qtKeyEvents_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("keyId");
        QTest::newRow("left control")
            << int(Qt::Key_Control) << 0xffe3u << 0 << "" << LogicalKey::controlLeft().keyId;
        QTest::newRow("right control")
            << int(Qt::Key_Control) << 0xffe4u << 0 << "" << LogicalKey::controlRight().keyId;
        QTest::newRow("right shift")
            << int(Qt::Key_Shift) << 0xffe2u << 0 << "" << LogicalKey::shiftRight().keyId;
        QTest::newRow("right super")
            << int(Qt::Key_Meta) << 0xffecu << 0 << "" << LogicalKey::metaRight().keyId;
        QTest::newRow("alt gr") << int(Qt::Key_AltGr) << 0xfe03u << 0 << ""
                                << LogicalKey::altRight().keyId;
        QTest::newRow("control, side unknown")
            << int(Qt::Key_Control) << 0u << 0 << "" << LogicalKeys::kControl;
        QTest::newRow("letter") << int(Qt::Key_A) << 0x61u << 0 << "a" << qint64(0x61);
        QTest::newRow("shifted letter")
            << int(Qt::Key_A) << 0x41u << int(Qt::ShiftModifier) << "A" << qint64(0x61);
        QTest::newRow("digit") << int(Qt::Key_4) << 0x34u << 0 << "4" << qint64(0x34);
        QTest::newRow("numpad digit")
            << int(Qt::Key_4) << 0xffb4u << int(Qt::KeypadModifier) << "4" << qint64(0x200000234);
        QTest::newRow("F5") << int(Qt::Key_F5) << 0xffc2u << 0 << "" << keyF5.keyId;
        QTest::newRow("media record")
            << int(Qt::Key_MediaRecord) << 0u << 0 << "" << LogicalKeys::kMediaRecord;
    }
    void qtKeyEvents() {
        QFETCH(int, qtKey);
        QFETCH(quint32, keysym);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(qint64, keyId);
        const QKeyEvent event(QEvent::KeyPress, qtKey, Qt::KeyboardModifiers(modifiers), 0, keysym,
                              0, text);
        QCOMPARE(logicalKeyFromKeyEvent(event).value_or(LogicalKey{-1}).keyId, keyId);
    }

    // Right Control + A: down once both are held, up as soon as A is released.
    void combinesKeysIntoOneSignal() {
        ChannelKeyboard keyboard;
        HotkeyCombinerListener combiner(keys({LogicalKey::controlRight(), keyA}), keyboard);
        QList<KeyEventType> events;
        auto subscription = combiner.stream().listen([&](KeyEventType e) { events.append(e); });
        QCOMPARE(keyboard.requests, QStringList{QStringLiteral("listen 163,65")});
        keyboard.send(163, KeyCodeEventType::down);
        keyboard.send(65, KeyCodeEventType::down);
        keyboard.send(65, KeyCodeEventType::down);  // key repeat
        keyboard.send(65, KeyCodeEventType::up);
        keyboard.send(65, KeyCodeEventType::down);
        QTRY_COMPARE(events.size(), 3);
        QCOMPARE(events,
                 (QList<KeyEventType>{KeyEventType::down, KeyEventType::up, KeyEventType::down}));
        subscription.cancel();
        QCOMPARE(keyboard.requests.last(), QStringLiteral("cancel 163,65"));
    }

    void recordKeyAloneActsAsHotkey() {
        ChannelKeyboard keyboard;
        HotkeyCombinerListener combiner(keys({LogicalKey::controlRight(), keyA}), keyboard);
        QList<KeyEventType> events;
        auto subscription = combiner.stream().listen([&](KeyEventType e) { events.append(e); });
        keyboard.send(121, KeyCodeEventType::down);
        keyboard.send(121, KeyCodeEventType::up);
        QTRY_COMPARE(events.size(), 2);
        QCOMPARE(events, (QList<KeyEventType>{KeyEventType::down, KeyEventType::up}));
    }

    void keyWithoutCodeNeverCompletes() {
        ChannelKeyboard keyboard;
        HotkeyCombinerListener combiner(keys({LogicalKey{LogicalKeys::kControl}, keyA}), keyboard);
        QCOMPARE(combiner.listenCodes(), (QList<int>{-1, 65}));
        QList<KeyEventType> events;
        auto subscription = combiner.stream().listen([&](KeyEventType e) { events.append(e); });
        keyboard.send(162, KeyCodeEventType::down);
        keyboard.send(65, KeyCodeEventType::down);
        keyboard.send(121, KeyCodeEventType::down);
        QTRY_COMPARE(events, QList<KeyEventType>{KeyEventType::down});
    }

    // Registration: the default hotkey under code 163, then clear, end of the old listen and
    // the new listen in that order for every settings value; an empty hotkey only clears.
    // What an earlier registration made is released, so nothing grows with the changes.
    void registersHotkeysFromSettings() {
        DictationRig rig;
        NavigationBloc navigation(rig.settings, [](QSize) {});
        ChannelKeyboard keyboard;
        HotkeyBloc bloc(*rig.bloc, rig.settings, navigation, keyboard);
        bloc.start();
        QTRY_VERIFY(keyboard.requests.contains(QStringLiteral("listen 163")));
        QCOMPARE(keyboard.requests.first(2),
                 (QStringList{QStringLiteral("clear"), QStringLiteral("listen 163")}));
        // The stored settings may arrive once more; each value registers anew.
        setHotkeys(rig.settings, keys({LogicalKey::controlLeft(), keyA}));
        QTRY_VERIFY(keyboard.requests.endsWith(QStringLiteral("listen 162,65")));
        QCOMPARE(keyboard.requests.mid(keyboard.requests.size() - 3),
                 (QStringList{QStringLiteral("clear"), QStringLiteral("cancel 163"),
                              QStringLiteral("listen 162,65")}));
        const qsizetype before = keyboard.requests.size();
        setHotkeys(rig.settings, {});
        QTRY_COMPARE(keyboard.requests.size(), before + 1);
        QCOMPARE(keyboard.requests.last(), QStringLiteral("clear"));

        for (int i = 0; i < 1000; ++i) {
            setHotkeys(
                rig.settings,
                keys({i % 2 ? LogicalKey::controlLeft() : LogicalKey::controlRight(), keyA}));
        }
        QTRY_COMPARE(keyboard.requests.last(), QStringLiteral("listen 162,65"));
        QCOMPARE(keyboard.listening(), 1);
        QCOMPARE(keyboard.liveStreams, 1);
    }

    // A missing plug-in or a malformed event shows up where the app's other failures go.
    void keyboardErrorsReachTheErrorHandler() {
        DictationRig rig;
        NavigationBloc navigation(rig.settings, [](QSize) {});
        ChannelKeyboard keyboard;
        HotkeyBloc bloc(*rig.bloc, rig.settings, navigation, keyboard);
        QStringList reported;
        tamber::setUncaughtErrorHandler([&](std::exception_ptr error, const QString& context) {
            reported.append(context + QStringLiteral(": ") + tamber::describeError(error));
        });
        bloc.start();
        QTRY_COMPARE(keyboard.listening(), 1);
        keyboard.fail(QStringLiteral("No implementation found for method listen"));
        QTRY_COMPARE(reported.size(), 1);
        tamber::setUncaughtErrorHandler({});
        QCOMPARE(
            reported.first(),
            QStringLiteral("listening to the hotkey: No implementation found for method listen"));
    }

    void hotkeyStartsAndStopsOnlyOnHomeAndHistory_data() {
        QTest::addColumn<NavigationState>("page");
        QTest::addColumn<bool>("dictates");
        QTest::newRow("home") << NavigationState::home << true;
        QTest::newRow("history") << NavigationState::history << true;
        QTest::newRow("settings") << NavigationState::settings << false;
        QTest::newRow("account") << NavigationState::account << false;
        QTest::newRow("recording details") << NavigationState::recordingDetails << false;
    }
    void hotkeyStartsAndStopsOnlyOnHomeAndHistory() {
        QFETCH(NavigationState, page);
        QFETCH(bool, dictates);
        DictationRig rig;
        NavigationBloc navigation(rig.settings, [](QSize) {});
        navigation.changeState(page);
        ChannelKeyboard keyboard;
        HotkeyBloc bloc(*rig.bloc, rig.settings, navigation, keyboard);
        bloc.start();
        QTRY_VERIFY(keyboard.requests.contains(QStringLiteral("listen 163")));
        keyboard.send(163, KeyCodeEventType::down);
        if (!dictates) {
            QTest::qWait(50);
            keyboard.send(163, KeyCodeEventType::up);
            QTest::qWait(50);
            QCOMPARE(rig.mic->starts, 0);
            QVERIFY(!rig.recording());
            return;
        }
        QTRY_VERIFY(rig.recording());
        rig.mic->clock.advance(400ms);
        keyboard.send(163, KeyCodeEventType::up);
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        rig.answer(0);
        QTRY_COMPARE(rig.status(), Status::finished);
    }

    // The in-window path: only the hotkey's own keys are handled, sides are told apart.
    void focusPathHandlesHotkeyKeys() {
        DictationRig rig;
        setHotkeys(rig.settings, keys({LogicalKey::controlRight(), keyA}));
        auto* page = new QWidget;
        HotkeyFocusHandled wrapper(page, rig.settings, *rig.bloc);

        auto send = [&](QKeyEvent event) {
            QCoreApplication::sendEvent(&wrapper, &event);
            return event.isAccepted();
        };
        QVERIFY(!send(keyEvent(QEvent::KeyPress, Qt::Key_Control, 0xffe3)));  // left Control
        QVERIFY(!send(keyEvent(QEvent::KeyPress, Qt::Key_B, 0x62, QStringLiteral("b"))));
        QVERIFY(send(keyEvent(QEvent::KeyPress, Qt::Key_Control, 0xffe4)));
        QCOMPARE(rig.mic->starts, 0);
        QVERIFY(send(keyEvent(QEvent::KeyPress, Qt::Key_A, 0x61, QStringLiteral("a"))));
        QTRY_VERIFY(rig.recording());
        QVERIFY(!send(keyEvent(QEvent::KeyPress, Qt::Key_A, 0x61, QStringLiteral("a"), true)));
        rig.mic->clock.advance(300ms);
        QVERIFY(send(keyEvent(QEvent::KeyRelease, Qt::Key_A, 0x61, QStringLiteral("a"))));
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        rig.answer(0);
        QTRY_COMPARE(rig.status(), Status::finished);
        QCOMPARE(rig.mic->starts, 1);
    }

    // The global listener and the in-window path both report one press; one dictation
    // results.
    void bothPathsReportingOnePressMakeOneDictation() {
        DictationRig rig;
        NavigationBloc navigation(rig.settings, [](QSize) {});
        ChannelKeyboard keyboard;
        HotkeyBloc bloc(*rig.bloc, rig.settings, navigation, keyboard);
        bloc.start();
        QTRY_VERIFY(keyboard.requests.contains(QStringLiteral("listen 163")));
        HotkeyFocusHandled wrapper(new QWidget, rig.settings, *rig.bloc);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Meta, Qt::NoModifier, 0, 0xffec, 0);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Meta, Qt::NoModifier, 0, 0xffec, 0);

        keyboard.send(163, KeyCodeEventType::down);
        QCoreApplication::sendEvent(&wrapper, &press);
        QTRY_VERIFY(rig.recording());
        rig.mic->clock.advance(300ms);
        keyboard.send(163, KeyCodeEventType::up);
        QCoreApplication::sendEvent(&wrapper, &release);
        QTRY_COMPARE(rig.backend.uploads.size(), 1);
        rig.answer(0);
        QTRY_COMPARE(rig.status(), Status::finished);
        // The row is stored after the finished status, once the duration is read.
        QTRY_COMPARE(rig.rowCount(), 1);
        QCOMPARE(rig.mic->starts, 1);
        QCOMPARE(rig.backend.uploads.size(), 1);
    }

    void setupCollectsHotkeys_data() {
        QTest::addColumn<QList<LogicalKey>>("downs");  // key-downs, each followed by its key-up
        QTest::addColumn<bool>("releaseEach");
        QTest::addColumn<QList<LogicalKey>>("result");
        const QList<LogicalKey> previous = keys({LogicalKey::metaRight()});
        QTest::newRow("control up then a") << keys({LogicalKey::controlLeft(), keyA}) << true
                                           << keys({LogicalKey::controlLeft(), keyA});
        QTest::newRow("third key starts over") << keys({LogicalKey::controlLeft(), keyA, keyB})
                                               << false << keys({LogicalKey::controlLeft(), keyA});
        QTest::newRow("letter alone is not a hotkey") << keys({keyA}) << true << previous;
        QTest::newRow("modifier alone is")
            << keys({LogicalKey::shiftRight()}) << true << keys({LogicalKey::shiftRight()});
        QTest::newRow("F5 is never collected")
            << keys({LogicalKey::altLeft(), keyF5}) << false << keys({LogicalKey::altLeft()});
        QTest::newRow("F5 alone changes nothing") << keys({keyF5}) << true << previous;
        QTest::newRow("two letters are not a hotkey") << keys({keyA, keyB}) << false << previous;
    }
    void setupCollectsHotkeys() {
        QFETCH(QList<LogicalKey>, downs);
        QFETCH(bool, releaseEach);
        QFETCH(QList<LogicalKey>, result);
        SetupHotkeysListenerBloc bloc(keys({LogicalKey::metaRight()}));
        bloc.startListening();
        for (const LogicalKey key : downs) {
            bloc.handleRawKeyEvent({key, RawType::down});
            bloc.handleRawKeyEvent({key, RawType::repeat});
            if (releaseEach) {
                bloc.handleRawKeyEvent({key, RawType::up});
            }
        }
        QCOMPARE(bloc.hotkeys().value(), result);
    }

    void setupListeningAndReset() {
        SetupHotkeysListenerBloc bloc(keys({LogicalKey::controlLeft(), keyA}));
        QVERIFY(!bloc.isListening().value());
        bloc.handleRawKeyEvent({LogicalKey::shiftLeft(), RawType::down});
        QCOMPARE(bloc.hotkeys().value(), keys({LogicalKey::controlLeft(), keyA}));
        bloc.startListening();
        QVERIFY(bloc.isListening().value());
        const QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 0, 0xffe2, 0);
        bloc.handleKeyEvent(shift);
        QCOMPARE(bloc.hotkeys().value(), keys({LogicalKey::shiftRight()}));
        bloc.stopListening();
        bloc.handleRawKeyEvent({LogicalKey::altLeft(), RawType::down});
        QCOMPARE(bloc.hotkeys().value(), keys({LogicalKey::shiftRight()}));
        bloc.startListening();
        bloc.resetToDefault();
        QCOMPARE(bloc.hotkeys().value(), keys({LogicalKey::metaRight()}));
        QVERIFY(!bloc.isListening().value());
    }
};

QTEST_MAIN(HotkeyTest)
#include "hotkey_test.moc"
