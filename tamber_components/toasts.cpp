#include "tamber_components/toasts.h"

#include "tamber_components/buttons.h"
#include "tamber_components/localizations.h"
#include "tamber_components/misc.h"
#include "tamber_components/theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tamber {

namespace {
constexpr int kToastMaxWidth = 380;
constexpr int kToastMargin = 12;
constexpr int kToastSpacing = 8;

QList<QPointer<ToastArea>>& areas() {
    static QList<QPointer<ToastArea>> list;
    return list;
}
}  // namespace

QColor toastAccent(ToastType type, const QWidget* context) {
    const TamberColors& c = colorsOf(context);
    switch (type) {
        case ToastType::success:
            return c.success;
        case ToastType::info:
            return c.info;
        case ToastType::warning:
            return c.warning;
        case ToastType::error:
            return c.error;
    }
    return c.info;
}

QString toastIconName(ToastType type) {
    switch (type) {
        case ToastType::success:
            return QStringLiteral("check_circle");
        case ToastType::info:
            return QStringLiteral("info");
        case ToastType::warning:
            return QStringLiteral("warning");
        case ToastType::error:
            return QStringLiteral("error");
    }
    return QStringLiteral("info");
}

Toast::Toast(QString title, std::optional<QString> subtitle, ToastType type,
             std::optional<std::chrono::milliseconds> autoClose, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      subtitle_(std::move(subtitle)),
      type_(type),
      autoClose_(autoClose) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 10, 14);
    row->setSpacing(12);

    auto* icon = new SymbolIcon(toastIconName(type_), 22, this);
    icon->setColor(toastAccent(type_, parent));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = plainTextLabel(title_, this);
    titleLabel->setObjectName(QStringLiteral("toastTitle"));
    titleLabel->setFont(uiFont(13, QFont::Bold));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    if (subtitle_ && !subtitle_->isEmpty()) {
        auto* subtitleLabel = plainTextLabel(*subtitle_, this);
        subtitleLabel->setObjectName(QStringLiteral("toastSubtitle"));
        subtitleLabel->setFont(uiFont(12));
        subtitleLabel->setWordWrap(true);
        makeSecondaryText(subtitleLabel);
        texts->addWidget(subtitleLabel);
    }
    row->addLayout(texts, 1);

    auto* closeIcon = new SymbolIcon(QStringLiteral("close"), 16);
    makeSecondaryText(closeIcon);
    auto* close = new Tappable(closeIcon, this);
    connect(close, &SimpleTappable::tapped, this, &Toast::dismiss);
    close->setFixedSize(20, 20);
    close->setToolTip(ComponentsLocalizations::of(parent).close());
    closeButton_ = close;
    row->addWidget(close, 0, Qt::AlignTop);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, brightnessOf(parent) == Brightness::dark ? 110 : 40));
    setGraphicsEffect(shadow);

    elapsed_.start();
    if (autoClose_) {
        tick_.setInterval(30);
        connect(&tick_, &QTimer::timeout, this, [this] {
            update();
            if (elapsed_.elapsed() >= autoClose_->count()) {
                dismiss();
            }
        });
        tick_.start();
    }
}

qreal Toast::remainingFraction() const {
    if (!autoClose_ || autoClose_->count() <= 0) {
        return autoClose_ ? 0.0 : 1.0;
    }
    return std::clamp(1.0 - qreal(elapsed_.elapsed()) / qreal(autoClose_->count()), 0.0, 1.0);
}

void Toast::dismiss() {
    if (dismissed_) {
        return;
    }
    dismissed_ = true;
    tick_.stop();
    hide();
    Q_EMIT dismissed();
    deleteLater();
}

void Toast::paintEvent(QPaintEvent*) {
    const TamberColors& c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, 12, 12);
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(c.surfaceRaised);
    painter.drawPath(path);
    // Accent strip on the leading edge.
    painter.setClipPath(path);
    painter.fillRect(QRectF(0, 0, 3, height()), toastAccent(type_, this));
    if (autoClose_) {
        QColor track = toastAccent(type_, this);
        track.setAlphaF(0.14);
        const QRectF bar(0, height() - 3, width(), 3);
        painter.fillRect(bar, track);
        painter.fillRect(QRectF(bar.left(), bar.top(), bar.width() * remainingFraction(), 3),
                         toastAccent(type_, this));
    }
}

ToastArea::ToastArea(QWidget* content, QWidget* parent) : QWidget(parent) {
    areas().append(this);
    if (content) {
        setContent(content);
    }
}

ToastArea::~ToastArea() {
    areas().removeAll(this);
}

ToastArea* ToastArea::current() {
    auto& list = areas();
    list.removeAll(nullptr);
    return list.isEmpty() ? nullptr : list.last().data();
}

void ToastArea::setContent(QWidget* content) {
    if (content_) {
        content_->deleteLater();
    }
    content_ = content;
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
    content->lower();
}

Toast* ToastArea::showToast(Toast* toast) {
    toast->setParent(this);
    toasts_.prepend(toast);
    connect(toast, &Toast::dismissed, this, [this, toast] {
        toasts_.removeAll(toast);
        relayout();
    });
    toast->installEventFilter(this);
    relayout();
    toast->show();
    toast->raise();
    return toast;
}

QList<Toast*> ToastArea::toasts() const {
    QList<Toast*> result;
    for (const auto& toast : toasts_) {
        if (toast) {
            result.append(toast);
        }
    }
    return result;
}

bool ToastArea::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && qobject_cast<Toast*>(watched)) {
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void ToastArea::resizeEvent(QResizeEvent*) {
    if (content_) {
        content_->setGeometry(rect());
    }
    relayout();
}

void ToastArea::relayout() {
    const int width = std::min(kToastMaxWidth, this->width() - 2 * kToastMargin);
    int y = kToastMargin + 40;  // below the window header
    for (const auto& toast : toasts_) {
        if (!toast) {
            continue;
        }
        const int height = toast->layout()->hasHeightForWidth()
                               ? toast->layout()->totalHeightForWidth(width)
                               : toast->sizeHint().height();
        toast->setGeometry((this->width() - width) / 2, y, width, height);
        toast->raise();
        y += height + kToastSpacing;
    }
}

namespace {
Toast* showIn(const QString& title, const std::optional<QString>& subtitle, ToastType type,
              std::optional<std::chrono::milliseconds> autoClose) {
    ToastArea* area = ToastArea::current();
    if (!area) {
        qDebug() << "No toast area to show a toast in";
        return nullptr;
    }
    return area->showToast(new Toast(title, subtitle, type, autoClose, area));
}
}  // namespace

Toast* ToastBuilder::showAutoCloseToast(const QString& title,
                                        const std::optional<QString>& subtitle, ToastType type,
                                        std::chrono::milliseconds autoCloseDuration) {
    return showIn(title, subtitle, type, autoCloseDuration);
}

Toast* ToastBuilder::showSimpleToast(const QString& title, const std::optional<QString>& subtitle) {
    return showIn(title, subtitle, ToastType::error, std::nullopt);
}

}  // namespace tamber
