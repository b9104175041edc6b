/*
 * Opens a select modal over the live microphone list. liveMicrophones turns the DictationBloc's
 * device stream into MicrophoneItems; openSelectInputDeviceModal starts a reload, marks the stored
 * device as chosen, adds a footer with reset and refresh, and writes the picked device's id into
 * the app settings. Both blocs are held through QPointer, so callbacks that run later skip their
 * work when a bloc is gone.
 */
#include "parlo_app/pages/settings/select_input_device_modal.h"

#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_app/pages/settings/settings_select.h"
#include "tamber_components/localizations.h"
#include "tamber_utils/async/unawaited.h"

#include <QHBoxLayout>
#include <QPointer>

namespace parlo {

namespace {

// A microphone of the list; the same microphone whatever its label says right now.
struct MicrophoneItem {
    QString id;
    QString label;
    // Equality looks at the id alone, so the chosen item built from the stored id with an empty
    // label matches the listed device with that id.
    bool operator==(const MicrophoneItem& other) const { return id == other.id; }
};

// Each subscription listens to inputDevices and re-emits every device list as items; if the bloc
// is already gone, an empty Subscription is returned and nothing is emitted.
tamber::Stream<std::vector<MicrophoneItem>> liveMicrophones(const DictationBloc& dictation) {
    QPointer<const DictationBloc> holder(&dictation);
    return tamber::Stream<std::vector<MicrophoneItem>>::create(
        [holder](tamber::StreamSink<std::vector<MicrophoneItem>> sink) -> tamber::Subscription {
            if (!holder) {
                return {};
            }
            return holder->inputDevices().listen([sink](const QList<InputDevice>& devices) {
                std::vector<MicrophoneItem> items;
                for (const auto& device : devices) {
                    items.push_back({device.id, device.label});
                }
                sink.add(items);
            });
        });
}

}  // namespace

QCoro::Task<> openSelectInputDeviceModal(QWidget* context) {
    QPointer<DictationBloc> dictation(&DictationBloc::of(context));
    QPointer<AppSettingsBloc> settings(&AppSettingsBloc::of(context));
    // The reload is not awaited, so the modal opens at once and its list fills in from the stream.
    tamber::unawaited(dictation->reloadInputDevices(), QStringLiteral("reading the microphones"));

    const std::optional<QString> chosenId =
        settings->settings().value().value_or(AppSettings()).inputDeviceId();
    std::optional<MicrophoneItem> chosen;
    // With no stored device, nothing is preselected.
    if (chosenId) {
        chosen = MicrophoneItem{*chosenId, {}};
    }
    const auto footer = [dictation, settings](QWidget* parent) -> QWidget* {
        const tamber::ComponentsLocalizations texts = tamber::ComponentsLocalizations::of(parent);
        auto* bar = new QWidget(parent);
        auto* row = new QHBoxLayout(bar);
        row->setContentsMargins(16, 8, 16, 12);
        row->setSpacing(12);
        auto* reset = new tamber::Button({.label = texts.reset(),
                                          .icon = QStringLiteral("history"),
                                          .type = tamber::ButtonType::outline},
                                         bar);
        reset->setObjectName(QStringLiteral("resetInputDeviceButton"));
        auto* refresh = new tamber::Button({.label = texts.refresh(),
                                            .icon = QStringLiteral("refresh"),
                                            .type = tamber::ButtonType::outline},
                                           bar);
        refresh->setObjectName(QStringLiteral("refreshInputDevicesButton"));
        row->addWidget(reset, 1);
        row->addWidget(refresh, 1);
        // Reset stores no device id, which means the system default, and then closes the modal; it
        // closes the modal even when the settings bloc is gone.
        QObject::connect(reset, &QAbstractButton::clicked, reset, [reset, settings] {
            if (settings) {
                std::function<AppSettings(const AppSettings&)> change =
                    [](const AppSettings& current) {
                        return current.copyWith(
                            {.inputDeviceId =
                                 tamber::SelectedValue<std::optional<QString>>{std::nullopt}});
                    };
                tamber::unawaited(settings->updateAppSettingsBuilder(std::move(change)),
                                  QStringLiteral("resetting the microphone"));
            }
            tamber::ModalRoute::pop(reset);
        });
        // Refresh only reloads; the open modal sees the new list through liveMicrophones.
        QObject::connect(refresh, &QAbstractButton::clicked, refresh, [dictation] {
            if (dictation) {
                tamber::unawaited(dictation->reloadInputDevices(),
                                  QStringLiteral("reading the microphones"));
            }
        });
        return bar;
    };
    const auto row = [](const MicrophoneItem& item, QWidget* parent) -> QWidget* {
        return choiceRow(item.label, {}, parent);
    };
    tamber::SelectModal<MicrophoneItem>::Options options{.selected = chosen, .footer = footer};
    const auto modal =
        tamber::SelectModal<MicrophoneItem>::stream(liveMicrophones(*dictation), row, options);
    const std::optional<MicrophoneItem> picked = co_await modal.open(context);
    // Nothing picked, or a settings bloc that went away while the modal was open, leaves the
    // settings as they were.
    if (!picked || !settings) {
        co_return;
    }
    // The id is copied out so the update function owns its own value once picked goes out of
    // scope.
    const QString id = picked->id;
    std::function<AppSettings(const AppSettings&)> change = [id](const AppSettings& current) {
        return current.copyWith(
            {.inputDeviceId = tamber::SelectedValue<std::optional<QString>>{id}});
    };
    co_await settings->updateAppSettingsBuilder(std::move(change));
}

}  // namespace parlo
