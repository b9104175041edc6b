#include "parlo_app/widgets/desktop_header.h"

#include "parlo_app/widgets/desktop_window_utils.h"
#include "parlo_app/widgets/window_drag.h"
#include "parlo_components/app_logo.h"
#include "tamber_components/theme.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/reactive/observe.h"

#include <QApplication>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace parlo {

namespace {
constexpr int kHeaderHeight = 36;
constexpr int kButtonSize = 32;

class LogoMark : public QWidget {
public:
    explicit LogoMark(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawPixmap(0, 0, appLogoPixmap(20, std::max<qreal>(2.0, devicePixelRatioF())));
    }
};
}  // namespace

HeaderTappable::HeaderTappable(const QString& icon, const QString& tooltip, QWidget* parent)
    : SimpleTappable(new QWidget, parent) {
    auto* layout = new QHBoxLayout(child_);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(new tamber::SymbolIcon(icon, 16, child_));
    setFixedSize(kButtonSize, kButtonSize);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

HeaderTappable::HeaderTappable(const QString& icon, const QString& text, const QString& tooltip,
                               QWidget* parent)
    : SimpleTappable(new QWidget, parent) {
    auto* layout = new QHBoxLayout(child_);
    layout->setContentsMargins(8, 0, 10, 0);
    layout->setSpacing(6);
    layout->addWidget(new tamber::SymbolIcon(icon, 16, child_));
    label_ = new QLabel(text, child_);
    label_->setFont(tamber::uiFont(12, QFont::Medium));
    label_->setMaximumWidth(160);
    layout->addWidget(label_);
    setFixedHeight(kButtonSize);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
}

void HeaderTappable::setText(const QString& text) {
    if (label_) {
        label_->setText(label_->fontMetrics().elidedText(text, Qt::ElideRight, 160));
        updateGeometry();
    }
}

qreal HeaderTappable::contentOpacity() const {
    return isTappable() ? 0.7 : 1.0;
}

void HeaderTappable::paintEvent(QPaintEvent*) {
    const tamber::TamberColors& c = tamber::colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isTappable() && (hovered() || pressed() || hasFocus())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(pressed() ? c.border : c.surfaceHover);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // The content's opacity: buttons with an action are softened until hovered.
    const bool emphasised = isTappable() && (hovered() || pressed());
    const QColor foreground = tamber::brightnessOf(this) == tamber::Brightness::dark
                                  ? QColor(Qt::white)
                                  : QColor(Qt::black);
    QColor color = foreground;
    color.setAlphaF(emphasised ? 1.0 : contentOpacity());
    if (color == appliedColor_) {
        return;
    }
    appliedColor_ = color;
    for (auto* icon : child_->findChildren<tamber::SymbolIcon*>()) {
        icon->setColor(color);
    }
    if (label_) {
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, color);
        label_->setPalette(palette);
    }
}

DesktopHeader::DesktopHeader(Options options, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("desktopHeader"));
    setFixedHeight(kHeaderHeight + 8);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);

    auto* brand = new QWidget;
    auto* brandLayout = new QHBoxLayout(brand);
    brandLayout->setContentsMargins(6, 0, 8, 0);
    brandLayout->setSpacing(8);
    brandLayout->addWidget(new LogoMark(brand));
    auto* name = new QLabel(QStringLiteral("Parlo"), brand);
    name->setObjectName(QStringLiteral("appName"));
    name->setFont(tamber::uiFont(14, QFont::Bold));
    brandLayout->addWidget(name);
    home_ = new tamber::SimpleTappable(brand, this);
    home_->setObjectName(QStringLiteral("headerHome"));
    home_->setFixedHeight(kButtonSize);
    home_->setMinimumWidth(brand->sizeHint().width());
    home_->setTappable(options.home);
    if (options.home) {
        home_->setToolTip(QStringLiteral("Zur Startseite"));
        connect(home_, &tamber::SimpleTappable::tapped, this, &DesktopHeader::homeRequested);
    }
    row->addWidget(home_);

    contentArea_ = new QWidget(this);
    contentArea_->setObjectName(QStringLiteral("headerContent"));
    auto* contentLayout = new QHBoxLayout(contentArea_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(2);
    if (options.content) {
        contentLayout->addWidget(options.content);
    }
    row->addWidget(contentArea_, 1);

    if (options.settings) {
        settings_ =
            new HeaderTappable(QStringLiteral("settings"), QStringLiteral("Einstellungen"), this);
        settings_->setObjectName(QStringLiteral("headerSettings"));
        connect(settings_, &tamber::SimpleTappable::tapped, this,
                &DesktopHeader::settingsRequested);
        row->addWidget(settings_);
    }
    minimize_ = new HeaderTappable(QStringLiteral("remove"), QStringLiteral("Minimize"), this);
    minimize_->setObjectName(QStringLiteral("headerMinimize"));
    connect(minimize_, &tamber::SimpleTappable::tapped, this, [] {
        tamber::unawaited(DesktopWindowUtils::minimize(), QStringLiteral("minimize window"));
    });
    row->addWidget(minimize_);
    close_ = new HeaderTappable(QStringLiteral("close"), QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("headerClose"));
    connect(close_, &tamber::SimpleTappable::tapped, this,
            [] { tamber::unawaited(DesktopWindowUtils::close(), QStringLiteral("close window")); });
    row->addWidget(close_);

    // The whole bar is a drag area; its buttons still get their own clicks.
    installWindowDrag(this, WindowDragScope::everywhere);
}

void DesktopHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), tamber::colorsOf(this).bar);
}

AuthenticatedDesktopHeader::AuthenticatedDesktopHeader(QWidget* parent)
    : DesktopHeader({.settings = true, .home = true}, parent) {
    auto* layout = static_cast<QHBoxLayout*>(contentArea()->layout());
    layout->addStretch(1);
    feedback_ =
        new HeaderTappable(QStringLiteral("feedback"), QStringLiteral("Feedback"), contentArea());
    feedback_->setObjectName(QStringLiteral("headerFeedback"));
    connect(feedback_, &tamber::SimpleTappable::tapped, this,
            &AuthenticatedDesktopHeader::feedbackRequested);
    layout->addWidget(feedback_);
    account_ = new HeaderTappable(QStringLiteral("account_circle"), QStringLiteral("???"),
                                  QStringLiteral("Account"), contentArea());
    account_->setObjectName(QStringLiteral("headerAccount"));
    connect(account_, &tamber::SimpleTappable::tapped, this,
            &AuthenticatedDesktopHeader::accountRequested);
    layout->addWidget(account_);
}

void AuthenticatedDesktopHeader::setUserName(const std::optional<QString>& name) {
    account_->setText(name.value_or(QStringLiteral("???")));
}

}  // namespace parlo
