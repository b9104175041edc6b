/*
 * Implements the settings-bound tiles and their helpers. SettingsValueTile and SettingsSwitchTile
 * subscribe through AppSettingsBuilder::observe and refresh from every new record, showing
 * AppSettings::defaults() while none is stored. Writes go through changeSettings, which starts the
 * update on AppSettingsBloc and returns at once. setValueText chooses the largest bold size from
 * 15 down to 11 at which each word fits the width. placeOverTrailing floats a control over a
 * tile's trailing placeholder, and a TrailingFollower keeps it there as the layout changes.
 */
#include "parlo_app/pages/settings/settings_tiles.h"

#include "parlo_db/settings/app_settings_builder.h"
#include "tamber_components/theme.h"
#include "tamber_utils/async/unawaited.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPointer>

#include <algorithm>

namespace parlo {

namespace {

// Follows the placeholder's geometry with the control.
class TrailingFollower : public QObject {
public:
    // The follower is parented to `control`, so it is deleted together with the control. It
    // filters the events of both the placeholder and the tile, because either of them moving or
    // resizing changes where the placeholder sits inside the tile.
    TrailingFollower(tamber::Tile* tile, QWidget* placeholder, QWidget* control)
        : QObject(control), tile_(tile), placeholder_(placeholder), control_(control) {
        placeholder->installEventFilter(this);
        tile->installEventFilter(this);
    }

protected:
    // Always returns false, so every event still reaches its target; the filter only reacts after
    // events that can change geometry.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::LayoutRequest:
                follow();
                break;
            default:
                break;
        }
        return false;
    }

private:
    // A QPointer turns null once its widget is destroyed, so an event arriving after any of the
    // three widgets is gone does nothing. mapTo needs the tile to be an ancestor of the
    // placeholder. The control is a child of the tile, so tile coordinates are its own parent's
    // coordinates. raise() keeps the control above the tile's other children.
    void follow() {
        if (!tile_ || !placeholder_ || !control_) {
            return;
        }
        control_->setGeometry(
            QRect(placeholder_->mapTo(tile_.data(), QPoint(0, 0)), placeholder_->size()));
        control_->raise();
    }

    QPointer<tamber::Tile> tile_;
    QPointer<QWidget> placeholder_;
    QPointer<QWidget> control_;
};

}  // namespace

// Delegates to the private constructor so that the label made by Tile::trailingText already exists
// when the Tile base is built with it as the trailing view, and value_ can keep a pointer to it.
SettingsValueTile::SettingsValueTile(Options options, QWidget* parent)
    : SettingsValueTile(std::move(options), Tile::trailingText({}), parent) {}

SettingsValueTile::SettingsValueTile(Options options, QLabel* value, QWidget* parent)
    : Tile({.title = options.title,
            .subtitle = options.subtitle,
            .trailing = value,
            .showArrow = true},
           parent),
      value_(value) {
    value_->setObjectName(QStringLiteral("tileValue"));
    // With a limit set, the label is capped, centred and wrapping. The callback below reads that
    // limit back from maximumWidth() on every update.
    if (options.maxValueWidth > 0) {
        value_->setMaximumWidth(options.maxValueWidth);
        value_->setAlignment(Qt::AlignCenter);
        value_->setWordWrap(true);
    }
    // The observer receives nullopt while no settings are stored, and the defaults are shown then.
    // QWIDGETSIZE_MAX is Qt's unset maximum width, so an uncapped label passes 0, which
    // setValueText treats as any width.
    AppSettingsBuilder::observe(
        this, [this, value = options.value](const std::optional<AppSettings>& settings) {
            setValueText(value_, value(settings.value_or(AppSettings::defaults())),
                         value_->maximumWidth() < QWIDGETSIZE_MAX ? value_->maximumWidth() : 0);
        });
}

SettingsSwitchTile::SettingsSwitchTile(Options options, QWidget* parent)
    : SwitchTile({.title = options.title, .subtitle = options.subtitle}, parent) {
    // Each stored record sets the switch from `value`; with no record stored, the defaults decide.
    AppSettingsBuilder::observe(
        this, [this, value = options.value](const std::optional<AppSettings>& settings) {
            control()->setValue(value(settings.value_or(AppSettings::defaults())));
        });
    // On a toggle, `change` builds the next record from the current one and the new state. The
    // write runs without waiting, through changeSettings.
    connect(this, &SwitchTile::toggled, this, [this, change = options.change](bool on) {
        changeSettings(this,
                       [change, on](const AppSettings& current) { return change(current, on); });
    });
}

// Example: for maxWidth 80, size 15 is tried first, then 14, and so on. The first size at which
// every word measures at most 80 pixels is kept, the whole text is set, and the label wraps
// between the words. If some word is still wider at 11, size 11 is used and the text is elided on
// the right to 80 pixels.
void setValueText(QLabel* label, const QString& text, int maxWidth) {
    constexpr int kLargest = 15;
    constexpr int kSmallest = 11;
    if (maxWidth <= 0) {
        label->setFont(tamber::uiFont(kLargest, QFont::Bold));
        label->setText(text);
        return;
    }
    // Only spaces split words. An empty or blank text gives no words, so all_of holds at once and
    // size 15 is used.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int size = kLargest; size >= kSmallest; --size) {
        const QFont font = tamber::uiFont(size, QFont::Bold);
        const QFontMetrics metrics(font);
        const bool fits = std::all_of(words.begin(), words.end(), [&](const QString& word) {
            return metrics.horizontalAdvance(word) <= maxWidth;
        });
        if (fits || size == kSmallest) {
            label->setFont(font);
            label->setText(fits ? text : metrics.elidedText(text, Qt::ElideRight, maxWidth));
            return;
        }
    }
}

// The task goes to tamber::unawaited together with a description for any error it raises, and the
// caller continues immediately.
void changeSettings(const QWidget* context, std::function<AppSettings(const AppSettings&)> change) {
    tamber::unawaited(AppSettingsBloc::of(context).updateAppSettingsBuilder(std::move(change)),
                      QStringLiteral("storing a changed setting"));
}

// The order of steps matters. The control is reparented first so it becomes a child of the tile.
// The placeholder then gets the control's size hint, so the layout reserves that much space. The
// follower is attached next and places the control on the next move, resize, show or layout
// request. show() comes last because setParent hides a widget.
void placeOverTrailing(tamber::Tile* tile, QWidget* placeholder, QWidget* control) {
    control->setParent(tile);
    placeholder->setFixedSize(control->sizeHint());
    new TrailingFollower(tile, placeholder, control);
    control->show();
}

}  // namespace parlo
