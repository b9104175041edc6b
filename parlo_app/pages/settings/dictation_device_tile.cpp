/*
 * Shows whether a supported dictation microphone is plugged in. The tile's trailing widget is a
 * holder with a stacked layout of two pages: a green chip carrying the device name and a mic_off
 * icon. An observer on the HID bloc's connected-device map picks the page and the subtitle through
 * connectedDictationDevice. A private delegating constructor creates the holder before the Tile
 * base is built, so that the holder can be passed in as the trailing widget and filled afterwards.
 */
#include "parlo_app/pages/settings/dictation_device_tile.h"

#include "parlo_app/blocs/hid/hid_bloc.h"
#include "tamber_components/misc.h"
#include "tamber_components/theme.h"
#include "tamber_utils/reactive/observe.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>

namespace parlo {

namespace {

// A small green chip with a check mark and the device's name.
class ConnectedChip : public QWidget {
public:
    // The name label gets white text through its palette, to stand out on the success-coloured
    // background painted below.
    explicit ConnectedChip(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("connectedDeviceChip"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 10, 3);
        row->setSpacing(4);
        auto* check = new tamber::SymbolIcon(QStringLiteral("check"), 14, this);
        check->setColor(Qt::white);
        row->addWidget(check);
        name_ = tamber::plainTextLabel({}, this);
        name_->setObjectName(QStringLiteral("connectedDeviceName"));
        name_->setFont(tamber::uiFont(12, QFont::DemiBold));
        QPalette palette = name_->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        name_->setPalette(palette);
        row->addWidget(name_);
    }
    void setName(const QString& name) { name_->setText(name); }

protected:
    // A corner radius of half the height gives a pill shape; for example, a height of 22 gives a
    // radius of 11.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tamber::colorsOf(this).success);
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    QLabel* name_;
};

}  // namespace

// Walks the supported devices in the order SupportedHidDevices::all() returns them, and the first
// connected one wins. Each key is built as "%1:%2" from the vendor and product ids. A key that is
// missing counts as not connected, so an empty map yields nullopt.
std::optional<QString> connectedDictationDevice(const QMap<QString, bool>& connected) {
    for (const SupportedHidDevice& device : SupportedHidDevices::all()) {
        const QString key = QStringLiteral("%1:%2").arg(device.vendorId).arg(device.productId);
        if (connected.value(key, false)) {
            return device.name;
        }
    }
    return std::nullopt;
}

// The holder is created here, without a parent, and passed on to the private constructor.
DictationDeviceTile::DictationDeviceTile(QWidget* parent)
    : DictationDeviceTile(new QWidget, parent) {}

DictationDeviceTile::DictationDeviceTile(QWidget* holder, QWidget* parent)
    : Tile({.title = QStringLiteral("Diktiergerät"),
            .subtitle = QStringLiteral("Kein unterstütztes Diktiergerät erkannt"),
            .trailing = holder,
            .tappable = false},
           parent) {
    setObjectName(QStringLiteral("dictationDeviceTile"));
    // The tile's own subtitle label is looked up by object name so that the observer can rewrite
    // it.
    auto* subtitle = findChild<QLabel*>(QStringLiteral("tileSubtitle"));
    auto* stack = new QStackedLayout(holder);
    auto* chip = new ConnectedChip(holder);
    auto* absent = new tamber::SymbolIcon(QStringLiteral("mic_off"), 22, holder);
    absent->setObjectName(QStringLiteral("noDictationDeviceIcon"));
    tamber::makeSecondaryText(absent);
    stack->addWidget(chip);
    stack->addWidget(absent);
    tamber::observe(
        this, HidBloc::of(parent).connectedDevices(),
        [subtitle, stack, chip, absent](const QMap<QString, bool>& connected) {
            const std::optional<QString> name = connectedDictationDevice(connected);
            subtitle->setText(name ? QStringLiteral("Bereit zum Diktieren")
                                   : QStringLiteral("Kein unterstütztes Diktiergerät erkannt"));
            // When no device is connected, the chip keeps its last name but is hidden behind the
            // icon page.
            if (name) {
                chip->setName(*name);
            }
            stack->setCurrentWidget(name ? static_cast<QWidget*>(chip) : absent);
        });
}

}  // namespace parlo
