#include "tamber_components/page.h"

#include "tamber_components/misc.h"
#include "tamber_components/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tamber {

PageHeaderSymbolAction::PageHeaderSymbolAction(const QString& icon, const QString& tooltip,
                                               QWidget* parent)
    : Tappable(
          [&] {
              auto* frame = new QWidget;
              auto* layout = new QHBoxLayout(frame);
              layout->setContentsMargins(4, 4, 4, 4);
              layout->addWidget(new SymbolIcon(icon, 24));
              return frame;
          }(),
          parent) {
    setScaleOnPress(true);
    setObjectName(QStringLiteral("pageHeaderAction"));
    setFixedSize(32, 32);
    if (!tooltip.isEmpty()) {
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }
}

PageHeader::PageHeader(Options options, QWidget* parent)
    : QWidget(parent), fullTitle_(options.title) {
    setObjectName(QStringLiteral("pageHeader"));
    setFixedHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    auto* leading = new QWidget(this);
    leading->setFixedWidth(32);
    auto* leadingLayout = new QHBoxLayout(leading);
    leadingLayout->setContentsMargins(0, 0, 0, 0);
    if (options.back) {
        back_ = new PageHeaderSymbolAction(QStringLiteral("arrow_back"), QString(), leading);
        back_->setObjectName(QStringLiteral("pageBackAction"));
        connect(back_, &SimpleTappable::tapped, this, &PageHeader::backRequested);
        leadingLayout->addWidget(back_);
    }
    row->addWidget(leading);
    if (options.titleView) {
        options.titleView->setParent(this);
        row->addWidget(options.titleView, 1);
    } else {
        title_ = plainTextLabel(QString(), this);
        title_->setObjectName(QStringLiteral("pageTitle"));
        title_->setFont(uiFont(15, QFont::DemiBold));
        title_->setAlignment(Qt::AlignCenter);
        title_->setMinimumWidth(20);
        row->addWidget(title_, 1);
    }
    auto* trailing = new QWidget(this);
    auto* trailingLayout = new QHBoxLayout(trailing);
    trailingLayout->setContentsMargins(0, 0, 0, 0);
    trailingLayout->setSpacing(4);
    for (QWidget* action : options.actions) {
        action->setParent(trailing);
        trailingLayout->addWidget(action);
    }
    // Keep the title centred: both sides take the wider side's width.
    const int side = std::max(32, trailing->sizeHint().width());
    leading->setFixedWidth(side);
    trailing->setFixedWidth(side);
    row->addWidget(trailing);
    elideTitle();
}

void PageHeader::resizeEvent(QResizeEvent*) {
    elideTitle();
}

void PageHeader::elideTitle() {
    if (!title_) {
        return;
    }
    const int available = std::max(0, title_->width() - 4);
    title_->setText(title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, available));
    title_->setToolTip(title_->text() != fullTitle_ ? fullTitle_ : QString());
}

void PageHeader::paintEvent(QPaintEvent*) {
    const TamberColors& c = colorsOf(this);
    QPainter painter(this);
    QColor bar = c.background;
    bar.setAlphaF(0.86);
    painter.fillRect(rect(), bar);
    painter.setPen(QPen(c.border, 1));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

PageContainer::PageContainer(Options options, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageContainer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new PageHeader(std::move(options.header), this);
    layout->addWidget(header_);
    scroll_ = new QScrollArea(this);
    styleScrollArea(scroll_);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("pageBody"));
    column_->setAutoFillBackground(false);
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(0, 12, 0, 16);
    columnLayout->setSpacing(0);
    if (options.reverse) {
        columnLayout->addStretch(1);
    }
    for (QWidget* sliver : options.body) {
        columnLayout->addWidget(sliver);
    }
    if (!options.reverse) {
        columnLayout->addStretch(1);
    }
    scroll_->setWidget(column_);
    if (options.reverse) {
        anchorToEnd(scroll_);
    }
    layout->addWidget(scroll_, 1);
}

SliverChild::SliverChild(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

SliverColumn::SliverColumn(const std::vector<QWidget*>& children, int spacing, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : children) {
        layout->addWidget(child);
    }
}

SliverGap::SliverGap(int height, QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
}

SliverBodyListItems::SliverBodyListItems(const std::vector<QWidget*>& items, QWidget* parent)
    : SliverColumn(items, 6, parent) {}

LimitedContainer::LimitedContainer(QWidget* child, int maxWidth, int horizontalPadding,
                                   QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    row->addStretch(0);
    child->setMaximumWidth(maxWidth);
    row->addWidget(child, 1);
    row->addStretch(0);
}

SectionHeader::SectionHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    auto* label = plainTextLabel(title.toUpper(), this);
    label->setObjectName(QStringLiteral("sectionHeader"));
    QFont font = uiFont(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(font);
    makeSecondaryText(label);
    layout->addWidget(label);
}

PaddedSectionHeader::PaddedSectionHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 8);
    layout->addWidget(new SectionHeader(title, this));
}

SectionHeaderWithActions::SectionHeaderWithActions(const QString& title,
                                                   const std::vector<QWidget*>& actions,
                                                   QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 16, 0, 8);
    layout->addWidget(new SectionHeader(title, this), 1);
    for (QWidget* action : actions) {
        action->setParent(this);
        layout->addWidget(action);
    }
}

SectionPadding::SectionPadding(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->addWidget(child);
}

namespace {
// Whether the view was at the end before the content changed; lives with the scroll bar.
class EndAnchor : public QObject {
public:
    explicit EndAnchor(QScrollBar* bar) : QObject(bar) {
        connect(bar, &QScrollBar::valueChanged, this,
                [this, bar](int value) { atEnd_ = value >= bar->maximum(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
            if (atEnd_) {
                bar->setValue(maximum);
            }
        });
    }

private:
    bool atEnd_ = true;
};
}  // namespace

void anchorToEnd(QScrollArea* area) {
    QScrollBar* bar = area->verticalScrollBar();
    if (!bar->findChild<EndAnchor*>(QString(), Qt::FindDirectChildrenOnly)) {
        new EndAnchor(bar);
    }
    bar->setValue(bar->maximum());
}

}  // namespace tamber
