#include "parlo_app/pages/account/account_tile.h"

#include "parlo_app/blocs/account/user_bloc.h"
#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "tamber_components/misc.h"
#include "tamber_components/theme.h"
#include "tamber_components/tiles.h"
#include "tamber_utils/reactive/observe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace parlo {

namespace {

class Avatar : public QWidget {
public:
    explicit Avatar(QWidget* parent) : QWidget(parent) {
        setFixedSize(44, 44);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        icon_ = new tamber::SymbolIcon(QStringLiteral("person"), 24, this);
        layout->addWidget(icon_, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const tamber::TamberColors& c = tamber::colorsOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = c.primary;
        fill.setAlphaF(0.16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        icon_->setColor(c.primary);
    }

private:
    tamber::SymbolIcon* icon_;
};

}  // namespace

AccountTile::AccountTile(QWidget* parent) : SimpleTappable(new QWidget, parent) {
    setObjectName(QStringLiteral("accountTile"));
    setTappable(true);
    auto* row = new QHBoxLayout(child_);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(new Avatar(child_));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = tamber::plainTextLabel(QString(), child_);
    name_->setObjectName(QStringLiteral("accountTileName"));
    name_->setFont(tamber::uiFont(18, QFont::Bold));
    email_ = tamber::plainTextLabel(QString(), child_);
    email_->setObjectName(QStringLiteral("accountTileEmail"));
    email_->setFont(tamber::uiFont(13));
    tamber::makeSecondaryText(email_);
    for (QLabel* label : {name_, email_}) {
        label->setMinimumWidth(0);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    row->addWidget(new tamber::TileArrowIndicator(child_));

    tamber::observe(this, UserBloc::of(parent).user(), [this](const std::optional<AuthUser>& user) {
        if (user) {
            name_->setText(user->name);
            email_->setText(user->email);
            email_->show();
        } else {
            name_->setText(QStringLiteral("Loading user..."));
            email_->hide();
        }
    });
    NavigationBloc& navigation = NavigationBloc::of(parent);
    connect(this, &tamber::SimpleTappable::tapped, this,
            [&navigation] { navigation.changeState(NavigationState::account); });
}

void AccountTile::paintEvent(QPaintEvent*) {
    const tamber::TamberColors& c = tamber::colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(hovered() || hasFocus() ? c.surfaceHover : c.surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

}  // namespace parlo
