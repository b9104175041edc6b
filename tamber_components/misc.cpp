#include "tamber_components/misc.h"

#include "tamber_components/theme.h"
#include "tamber_utils/reactive/observe.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace tamber {

QLabel* plainTextLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

ProgressSpinner::ProgressSpinner(QWidget* parent, int size) : QWidget(parent) {
    setObjectName(QStringLiteral("progressSpinner"));
    setFixedSize(size, size);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 8) % 360;
        update();
    });
}

void ProgressSpinner::showEvent(QShowEvent*) {
    timer_.start();
}

void ProgressSpinner::hideEvent(QHideEvent*) {
    timer_.stop();
}

void ProgressSpinner::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    const QColor color = color_.isValid() ? color_ : colorsOf(this).primary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Thinner in small sizes, so that the ring stays open.
    const qreal stroke = width() < 20 ? 2 : 3;
    const QRectF r = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QColor track = color;
    track.setAlphaF(0.15);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(r);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawArc(r, -angle_ * 16, 100 * 16);
}

HoverPopup2::HoverPopup2(QWidget* child, Builder above, Builder below, QWidget* parent)
    : QWidget(parent),
      child_(child),
      aboveBuilder_(std::move(above)),
      belowBuilder_(std::move(below)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
    child_->setAttribute(Qt::WA_Hover);
    child_->installEventFilter(this);
    removeTimer_.setSingleShot(true);
    removeTimer_.setInterval(10);
    connect(&removeTimer_, &QTimer::timeout, this, &HoverPopup2::removePopups);
}

HoverPopup2::~HoverPopup2() {
    // No signal from here: the receiver may be the parent being destroyed.
    blockSignals(true);
    removePopups();
}

bool HoverPopup2::eventFilter(QObject* watched, QEvent* event) {
    const bool ours = watched == child_ || watched == above_ || watched == below_;
    if (ours && event->type() == QEvent::Enter) {
        removeTimer_.stop();
        if (watched == child_ && !isShowingPopup()) {
            showPopups();
        }
    } else if (ours && event->type() == QEvent::Leave) {
        pointerLeft();
    }
    return QWidget::eventFilter(watched, event);
}

void HoverPopup2::pointerLeft() {
    removeTimer_.start();
}

void HoverPopup2::showPopups() {
    QWidget* layer = window();
    const QPoint origin = child_->mapTo(layer, QPoint(0, 0));
    if (aboveBuilder_) {
        above_ = aboveBuilder_(layer);
        above_->adjustSize();
        above_->move(origin.x() + (child_->width() - above_->width()) / 2,
                     origin.y() - above_->height());
        above_->installEventFilter(this);
        above_->show();
        above_->raise();
    }
    if (belowBuilder_) {
        below_ = belowBuilder_(layer);
        below_->adjustSize();
        int x = origin.x() + (child_->width() - below_->width()) / 2;
        if (belowAlignment_ & Qt::AlignRight) {
            x = origin.x() + child_->width() - below_->width();
        } else if (belowAlignment_ & Qt::AlignLeft) {
            x = origin.x();
        }
        below_->move(x, origin.y() + child_->height());
        below_->installEventFilter(this);
        below_->show();
        below_->raise();
    }
    if (isShowingPopup()) {
        Q_EMIT popupsShownChanged(true);
    }
}

void HoverPopup2::removePopups() {
    removeTimer_.stop();
    const bool wasShowing = isShowingPopup();
    for (QPointer<QWidget>* popup : {&above_, &below_}) {
        if (*popup) {
            (*popup)->hide();
            (*popup)->deleteLater();
        }
        *popup = nullptr;
    }
    if (wasShowing) {
        Q_EMIT popupsShownChanged(false);
    }
}

QString appVersionText(const std::optional<PackageInfo>& info) {
    if (!info) {
        return {};
    }
    return QStringLiteral("Version: %1 (%2)\n").arg(info->version, info->buildNumber);
}

AppVersionText::AppVersionText(const DataSubject<std::optional<PackageInfo>>& info, QWidget* parent)
    : QLabel(parent) {
    makeSecondaryText(this);
    setFont(uiFont(12));
    observe(this, info,
            [this](const std::optional<PackageInfo>& value) { setText(appVersionText(value)); });
}

MarkdownText::MarkdownText(const QString& markdown, QWidget* parent)
    : QLabel(parent), markdown_(markdown) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setFont(uiFont(qRound(13 * 1.2)));
    setTextInteractionFlags(Qt::TextBrowserInteraction);
    setOpenExternalLinks(false);
    render();
    connect(this, &QLabel::linkActivated, this, &MarkdownText::openLink);
}

void MarkdownText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        render();
    }
}

void MarkdownText::render() {
    QTextDocument document;
    document.setDefaultFont(font());  // the HTML states it; the label's own size must win
    document.setMarkdown(markdown_);
    const QColor link = palette().color(QPalette::Link);
    const int line = QFontMetrics(font()).height();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The imported blocks carry no spacing: headings and paragraphs would run together.
        QTextBlockFormat spacing;
        if (block.blockFormat().headingLevel() > 0) {
            spacing.setTopMargin(block == document.begin() ? 0 : line);
            spacing.setBottomMargin(line / 3);
        } else if (!block.textList()) {
            spacing.setBottomMargin(line / 2);
        }
        QTextCursor(block).mergeBlockFormat(spacing);
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            if (part.charFormat().isAnchor()) {
                QTextCursor cursor(&document);
                cursor.setPosition(part.position());
                cursor.setPosition(part.position() + part.length(), QTextCursor::KeepAnchor);
                QTextCharFormat format;
                format.setForeground(link);
                cursor.mergeCharFormat(format);
            }
        }
    }
    setText(document.toHtml());
}

void MarkdownText::openLink(const QString& link) {
    if (link.trimmed().isEmpty()) {
        return;
    }
    QDesktopServices::openUrl(QUrl(link));
}

TamberGradientCard::TamberGradientCard(QWidget* child, QWidget* parent)
    : QWidget(parent),
      hovered_(std::make_unique<DataSubject<bool>>(false)),
      pressed_(std::make_unique<DataSubject<bool>>(false)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    if (child) {
        layout->addWidget(child);
    }
    observe(this, *hovered_, [this](bool) { update(); });
    observe(this, *pressed_, [this](bool) { update(); });
}

void TamberGradientCard::paintEvent(QPaintEvent*) {
    const TamberColors& c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    QColor start = c.primary;
    QColor end = QColor(0x8E, 0x5B, 0xF6);
    if (hovered_->value()) {
        start = start.lighter(108);
        end = end.lighter(108);
    }
    if (pressed_->value()) {
        start = start.darker(112);
        end = end.darker(112);
    }
    gradient.setColorAt(0, start);
    gradient.setColorAt(1, end);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

void TamberGradientCard::enterEvent(QEnterEvent*) {
    hovered_->add(true);
}

void TamberGradientCard::leaveEvent(QEvent*) {
    hovered_->add(false);
}

void TamberGradientCard::mousePressEvent(QMouseEvent*) {
    pressed_->add(true);
}

void TamberGradientCard::mouseReleaseEvent(QMouseEvent*) {
    pressed_->add(false);
}

}  // namespace tamber
