/*
 * Provides the hotkey capture modal. ChangeHotkeysModal::open shows an adaptive modal around a
 * HotkeySetupView. That view owns a SetupHotkeysListenerBloc seeded with the current keys and
 * starts it listening at once. HotkeyInputArea forwards key presses and releases to the bloc and
 * toggles listening on a click. It mirrors the bloc's listening flag and keys as either the
 * listening or the idle page, plus the parseHotkey text in its box. "Save" emits the bloc's keys,
 * which are stored in a shared result, and pops the modal with true. open returns those keys only
 * for that close, and nullopt otherwise.
 */
#include "parlo_app/pages/settings/hotkeys/change_hotkeys_modal.h"

#include "parlo_app/utils/hotkeys.h"
#include "tamber_components/buttons.h"
#include "tamber_components/misc.h"
#include "tamber_components/modals.h"
#include "tamber_components/theme.h"
#include "tamber_utils/reactive/observe.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace parlo {

namespace {

// The length of the microphone icon's single grow animation.
constexpr int kGrowMilliseconds = 600;

QLabel* textLine(const QString& text, int size, QFont::Weight weight, QWidget* parent) {
    QLabel* label = tamber::plainTextLabel(text, parent);
    label->setFont(tamber::uiFont(size, weight));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setTextColour(QWidget* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QVBoxLayout* centredColumn(QWidget* widget) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(8);
    column->setAlignment(Qt::AlignCenter);
    return column;
}

}  // namespace

// The side is fixed at the size times the largest scale, rounded up; for example, 40 gives 48. The
// animation runs the scale from 0.8 to 1.2.
GrowingIcon::GrowingIcon(const QString& icon, int size, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(size) {
    setObjectName(QStringLiteral("listeningIcon"));
    // Room for the grown icon.
    setFixedSize(qCeil(size * 1.2), qCeil(size * 1.2));
    grow_.setStartValue(0.8);
    grow_.setEndValue(1.2);
    grow_.setDuration(kGrowMilliseconds);
    grow_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toReal();
        update();
    });
}

// grown_ makes the animation play only on the first show. Later shows keep the last scale, 1.2.
void GrowingIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!grown_) {
        grown_ = true;
        grow_.start();
    }
}

// The icon side is size_ × scale_, centred in the widget; for example, 40 × 1.2 = 48 fills a 48 px
// widget. The pixmap is rendered at the device pixel ratio so that it stays sharp.
void GrowingIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal side = size_ * scale_;
    const QPixmap pixmap = tamber::iconPixmap(QStringLiteral("mic"), tamber::colorsOf(this).info,
                                              qCeil(side), devicePixelRatioF());
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

HotkeyInputArea::HotkeyInputArea(SetupHotkeysListenerBloc& bloc, QWidget* parent)
    : QWidget(parent), bloc_(bloc) {
    setObjectName(QStringLiteral("hotkeyInputArea"));
    // Strong focus lets the area take the keyboard, so key events reach keyPressEvent and
    // keyReleaseEvent.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(200);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto* stateHolder = new QWidget(this);
    states_ = new QStackedLayout(stateHolder);
    outer->addWidget(stateHolder, 1);

    listeningState_ = new QWidget(stateHolder);
    listeningState_->setObjectName(QStringLiteral("listeningState"));
    QVBoxLayout* listening = centredColumn(listeningState_);
    listening->addWidget(new GrowingIcon(QStringLiteral("mic"), 40, listeningState_), 0,
                         Qt::AlignHCenter);
    QLabel* title =
        textLine(QStringLiteral("Auf Hotkey lauschen..."), 18, QFont::DemiBold, listeningState_);
    title->setObjectName(QStringLiteral("listeningTitle"));
    setTextColour(title, tamber::colorsOf(this).info);
    listening->addWidget(title);
    QLabel* hint = textLine(QStringLiteral("Drücke eine Tastenkombination"), 14, QFont::Normal,
                            listeningState_);
    tamber::makeSecondaryText(hint);
    listening->addWidget(hint);
    states_->addWidget(listeningState_);

    idleState_ = new QWidget(stateHolder);
    idleState_->setObjectName(QStringLiteral("idleState"));
    QVBoxLayout* idle = centredColumn(idleState_);
    auto* keyboard = new tamber::SymbolIcon(QStringLiteral("keyboard"), 40, idleState_);
    tamber::makeSecondaryText(keyboard);
    idle->addWidget(keyboard, 0, Qt::AlignHCenter);
    QLabel* tap = textLine(QStringLiteral("Tap to set hotkey"), 14, QFont::Normal, idleState_);
    tamber::makeSecondaryText(tap);
    idle->addWidget(tap);
    states_->addWidget(idleState_);

    box_ = textLine({}, 16, QFont::DemiBold, this);
    box_->setObjectName(QStringLiteral("hotkeyBox"));
    box_->setMinimumHeight(40);
    box_->setContentsMargins(16, 8, 16, 8);
    auto* boxRow = new QHBoxLayout;
    boxRow->setContentsMargins(16, 0, 16, 20);
    boxRow->addWidget(box_);
    outer->addLayout(boxRow);

    // Every child built so far ignores the mouse, so each click lands on the area itself and
    // reaches mouseReleaseEvent.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    tamber::observeBoth(
        this, bloc.isListening(), bloc.hotkeys(),
        [this](bool isListening, const QList<LogicalKey>& keys) { showState(isListening, keys); });
}

// listening_ is stored for the click, show and Tab handlers, which act on it.
void HotkeyInputArea::showState(bool listening, const QList<LogicalKey>& keys) {
    listening_ = listening;
    states_->setCurrentWidget(listening ? listeningState_ : idleState_);
    box_->setText(parseHotkey(keys));
    box_->setProperty("highlighted", listening);
    const tamber::TamberColors& c = tamber::colorsOf(this);
    QColor background = c.info;
    // A 10 % alpha gives the faint highlight. HexArgb keeps that alpha in the stylesheet colour.
    background.setAlphaF(0.1);
    // Plain: the theme's shades; highlighted: blue text and border on a faint blue.
    box_->setStyleSheet(
        QStringLiteral("QLabel#hotkeyBox { border: 1px solid %1; border-radius: 8px; "
                       "background: %2; color: %3; }")
            .arg(listening ? c.info.name() : c.border.name(),
                 listening ? background.name(QColor::HexArgb) : c.background.name(),
                 listening ? c.info.name() : c.textSecondary.name()));
    if (listening) {
        // The listening state takes the keyboard by itself.
        setFocus(Qt::OtherFocusReason);
    }
    update();
}

void HotkeyInputArea::paintEvent(QPaintEvent*) {
    const tamber::TamberColors& c = tamber::colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(c.surface);
    // The half-pixel inset keeps the 1 px border on whole pixels inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void HotkeyInputArea::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the rect, for example after dragging off the area, is ignored.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        return;
    }
    if (listening_) {
        bloc_.stopListening();
    } else {
        bloc_.startListening();
        // Focus is taken on start so that the next keys come here.
        setFocus(Qt::MouseFocusReason);
    }
}

void HotkeyInputArea::keyPressEvent(QKeyEvent* event) {
    // Key events are accepted, so they do not propagate to parent widgets while the bloc handles
    // them.
    bloc_.handleKeyEvent(*event);
    event->accept();
}

void HotkeyInputArea::keyReleaseEvent(QKeyEvent* event) {
    bloc_.handleKeyEvent(*event);
    event->accept();
}

void HotkeyInputArea::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // This covers a bloc that was already listening before the area became visible, as the setup
    // view arranges.
    if (listening_) {
        setFocus(Qt::OtherFocusReason);
    }
}

bool HotkeyInputArea::focusNextPrevChild(bool) {
    // Tab belongs to the keys being collected while the area listens.
    return listening_ ? false : QWidget::focusNextPrevChild(true);
}

HotkeySetupView::HotkeySetupView(const QList<LogicalKey>& hotkeys, QWidget* parent)
    : QWidget(parent), bloc_(new SetupHotkeysListenerBloc(hotkeys, this)) {
    setObjectName(QStringLiteral("hotkeySetupView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(24);
    input_ = new HotkeyInputArea(*bloc_, this);
    column->addWidget(input_);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    auto* reset = new tamber::Button(
        {.label = QStringLiteral("Reset to Default"), .type = tamber::ButtonType::outline}, this);
    reset->setObjectName(QStringLiteral("resetHotkeyButton"));
    auto* save = new tamber::Button({.label = QStringLiteral("Save")}, this);
    save->setObjectName(QStringLiteral("saveHotkeyButton"));
    actions->addWidget(reset, 1);
    actions->addWidget(save, 1);
    column->addLayout(actions);
    connect(reset, &QAbstractButton::clicked, this, [this] { bloc_->resetToDefault(); });
    connect(save, &QAbstractButton::clicked, this,
            [this] { Q_EMIT saved(bloc_->hotkeys().value()); });
    // Listening starts at construction, so the modal opens ready for keys. The input area takes
    // focus when it is shown.
    bloc_->startListening();
}

QCoro::Task<std::optional<QList<LogicalKey>>> ChangeHotkeysModal::open(QWidget* context) const {
    // The result lives in a shared_ptr because the builder and the saved handler may run and
    // outlive this frame. Both write to the same slot.
    auto result = std::make_shared<std::optional<QList<LogicalKey>>>();
    const QList<LogicalKey> start = hotkeys_;
    const tamber::WidgetBuilder builder = [result, start](QWidget* parent) -> QWidget* {
        auto* view = new HotkeySetupView(start);
        auto* frame = new tamber::CupertinoModalPageContainer(
            QStringLiteral("Set Hotkeys & Test HID Devices"), view, parent);
        if (auto* title = frame->findChild<QLabel*>(QStringLiteral("modalTitle"))) {
            title->setFont(tamber::uiFont(20, QFont::Bold));
        }
        // Saving stores the keys first and then closes with true, which the check after the await
        // depends on.
        QObject::connect(view, &HotkeySetupView::saved, view,
                         [view, result](const QList<LogicalKey>& keys) {
                             *result = keys;
                             tamber::ModalRoute::pop(view, true);
                         });
        return frame;
    };
    const QVariant closedWith = co_await tamber::AdaptiveCupertinoModal::show(context, builder);
    // Only a boolean true returns the keys. Any other close, such as dismissing the modal, yields
    // nullopt even if a result had been stored.
    if (closedWith.typeId() == QMetaType::Bool && closedWith.toBool()) {
        co_return *result;
    }
    co_return std::nullopt;
}

}  // namespace parlo
