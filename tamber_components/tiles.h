#pragma once

#include "tamber_components/buttons.h"

#include <QLabel>
#include <QWidget>

namespace tamber {

enum class TileControlAffinity { trailing };

// Where a tile stands in its group; decides which corners are rounded.
enum class TilePosition { single, first, middle, last };

class TileArrowIndicator : public QWidget {
public:
    explicit TileArrowIndicator(QWidget* parent = nullptr);
};

// A list row: leading avatar, title, subtitle, trailing view, optional arrow; emits tapped().
// A disabled tile ignores taps; one that is not tappable only shows its content.
class Tile : public SimpleTappable {
    Q_OBJECT
public:
    struct Options {
        QWidget* leading = nullptr;
        QString title = {};
        QString subtitle = {};
        QWidget* trailing = nullptr;
        bool tappable = true;
        bool showArrow = false;
        bool enabled = true;
        TilePosition position = TilePosition::single;
    };
    explicit Tile(Options options, QWidget* parent = nullptr);

    // A trailing text in the tile style (15 px, bold).
    static QLabel* trailingText(const QString& text, QWidget* parent = nullptr);
    void setPosition(TilePosition position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TilePosition position_;
};

// An on/off switch; drawn only, the owning tile handles input.
class Switch : public QWidget {
    Q_OBJECT

public:
    explicit Switch(bool value, QWidget* parent = nullptr);
    void setValue(bool value);
    bool value() const { return value_; }
    QSize sizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool value_;
};

// A tile with a switch showing `value`; a tap emits toggled() with the opposite value. The
// owner decides and shows the new value with control()->setValue().
class SwitchTile : public Tile {
    Q_OBJECT
public:
    struct Options {
        QString title = {};
        QString subtitle = {};
        bool value = false;
        bool enabled = true;
        TilePosition position = TilePosition::single;
    };
    explicit SwitchTile(Options options, QWidget* parent = nullptr);
    Switch* control() const { return switch_; }

Q_SIGNALS:
    void toggled(bool value);

private:
    Switch* switch_;
};

// Groups tiles on one rounded surface.
class TileCard : public QWidget {
public:
    explicit TileCard(const QList<Tile*>& tiles, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A card with a soft accent gradient behind its tiles.
class TileGradientCard : public TileCard {
public:
    explicit TileGradientCard(const QList<Tile*>& tiles, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tamber
