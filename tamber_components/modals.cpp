#include "tamber_components/modals.h"

#include "tamber_components/localizations.h"
#include "tamber_components/misc.h"
#include "tamber_components/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace tamber {

namespace {
constexpr int kDialogMaxWidth = 520;
constexpr int kFloatingMaxWidth = 420;
constexpr int kSideSheetMaxWidth = 400;
constexpr int kFloatingMargin = 16;

Tappable* buildCloseControl(QWidget* parent) {
    auto* icon = new SymbolIcon(QStringLiteral("close"), 18);
    auto* frame = new QWidget;
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(7, 7, 7, 7);
    layout->addWidget(icon);
    auto* control = new Tappable(frame, parent);
    control->setObjectName(QStringLiteral("modalCloseControl"));
    control->setFixedSize(32, 32);
    const QString label = ComponentsLocalizations::of(parent).close();
    control->setToolTip(label);
    control->setAccessibleName(label);
    return control;
}
}  // namespace

ResolvedModal resolveModalType(ModalType type, int windowWidth) {
    const bool desktop = windowWidth > kModalDesktopBreakpoint;
    switch (type) {
        case ModalType::dialog:
        case ModalType::alertDialog:
            return {ModalPresentation::dialog};
        case ModalType::bottomSheet:
            return {ModalPresentation::bottomSheet};
        case ModalType::mobileBottomSheetAndDesktopDialog:
            return {desktop ? ModalPresentation::dialog : ModalPresentation::bottomSheet};
        case ModalType::mobileBottomSheetAndDesktopFloatingBottomSheet:
            return desktop ? ResolvedModal{ModalPresentation::floatingBottomSheet,
                                           FloatingBottomSheetPosition::bottomRightDialog}
                           : ResolvedModal{ModalPresentation::bottomSheet};
        case ModalType::sideSheet:
            return {ModalPresentation::sideSheet};
        case ModalType::floatingBottomSheetLeft:
            return {ModalPresentation::floatingBottomSheet,
                    FloatingBottomSheetPosition::bottomLeftDialog};
        case ModalType::floatingBottomSheetRight:
            return {ModalPresentation::floatingBottomSheet,
                    FloatingBottomSheetPosition::bottomRightDialog};
    }
    return {ModalPresentation::dialog};
}

ModalRoute::ModalRoute(QWidget* window, ResolvedModal resolved)
    : QWidget(window), resolved_(resolved), window_(window) {
    setObjectName(QStringLiteral("modalRoute"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    sheet_ = new ModalSheet(this, resolved);
    window->installEventFilter(this);
    setGeometry(window->rect());
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { finish(); });
    show();
    raise();
    setFocus();
}

ModalRoute* ModalRoute::of(const QWidget* inside) {
    for (const QWidget* w = inside; w; w = w->parentWidget()) {
        if (auto* route = qobject_cast<ModalRoute*>(const_cast<QWidget*>(w))) {
            return route;
        }
    }
    return nullptr;
}

void ModalRoute::pop(const QWidget* inside, QVariant result) {
    if (ModalRoute* route = of(inside)) {
        route->finish(std::move(result));
    }
}

void ModalRoute::finish(QVariant result) {
    if (isClosed()) {
        return;
    }
    result_.complete(result);
    hide();
    if (window_) {
        window_->removeEventFilter(this);
    }
    Q_EMIT finished(result);
    deleteLater();
}

void ModalRoute::setBody(const ModalBody& body) {
    auto* layout = sheet_->contentLayout();
    auto* header = new QWidget(sheet_);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 14, 12, 6);
    headerLayout->setSpacing(8);
    QWidget* titleView = nullptr;
    if (body.titleBuilder) {
        titleView = body.titleBuilder(header);
    } else {
        auto* title = plainTextLabel(body.title.value_or(QString()), header);
        title->setObjectName(QStringLiteral("modalTitle"));
        title->setFont(uiFont(16, QFont::DemiBold));
        title->setWordWrap(true);
        titleView = title;
    }
    headerLayout->addWidget(titleView, 1);
    auto* closeControl = buildCloseControl(header);
    connect(closeControl, &SimpleTappable::tapped, this, [this] { finish(); });
    closeControl_ = closeControl;
    headerLayout->addWidget(closeControl_, 0, Qt::AlignTop);
    layout->addWidget(header);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 8);
    contentLayout->setSpacing(0);
    if (body.scrollable) {
        auto* scroll = new QScrollArea(sheet_);
        styleScrollArea(scroll);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        content->setParent(scroll);
        for (const auto& child : body.children) {
            contentLayout->addWidget(child(content));
        }
        scroll->setWidget(content);
        content->setAutoFillBackground(false);
        layout->addWidget(scroll, 1);
    } else {
        content->setParent(sheet_);
        for (const auto& child : body.children) {
            contentLayout->addWidget(child(content));
        }
        layout->addWidget(content, 1);
    }
    if (body.stickyActionBar) {
        layout->addWidget(body.stickyActionBar(sheet_));
    }
    layoutSheet();
}

void ModalRoute::setBareContent(QWidget* content) {
    content->setParent(sheet_);
    sheet_->contentLayout()->addWidget(content);
    if (!closeControl_) {
        closeControl_ = content->findChild<QWidget*>(QStringLiteral("modalCloseControl"));
    }
    layoutSheet();
}

QRect ModalRoute::sheetGeometry() const {
    const int w = width();
    const int h = height();
    auto heightFor = [this](int width, int maxHeight) {
        // The natural height of the page; a scrolling body counts with its full content.
        QLayout* layout = sheet_->layout();
        const QMargins margins = layout->contentsMargins();
        int natural = margins.top() + margins.bottom();
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* item = layout->itemAt(i)->widget();
            if (!item) {
                continue;
            }
            if (auto* scroll = qobject_cast<QScrollArea*>(item); scroll && scroll->widget()) {
                item = scroll->widget();
            }
            const int forWidth = item->hasHeightForWidth() ? item->heightForWidth(width) : -1;
            natural += forWidth > 0 ? forWidth : item->sizeHint().height();
        }
        return std::min(std::max(natural, 120), maxHeight);
    };
    switch (resolved_.presentation) {
        case ModalPresentation::dialog: {
            const int width = std::min(kDialogMaxWidth, w - 48);
            const int height = heightFor(width, h - 48);
            return {(w - width) / 2, (h - height) / 2, width, height};
        }
        case ModalPresentation::bottomSheet: {
            const int height = heightFor(w, int(h * 0.9));
            return {0, h - height, w, height};
        }
        case ModalPresentation::floatingBottomSheet: {
            const int width = std::min(kFloatingMaxWidth, w - 2 * kFloatingMargin);
            const int height = heightFor(width, h - 2 * kFloatingMargin);
            const int x = resolved_.position == FloatingBottomSheetPosition::bottomLeftDialog
                              ? kFloatingMargin
                              : w - kFloatingMargin - width;
            return {x, h - kFloatingMargin - height, width, height};
        }
        case ModalPresentation::sideSheet: {
            const int width = std::min(kSideSheetMaxWidth, int(w * 0.85));
            return {w - width, 0, width, h};
        }
    }
    return rect();
}

void ModalRoute::layoutSheet() {
    QRect geometry = sheetGeometry();
    const int offset = sheet_->dragOffset();
    if (resolved_.presentation == ModalPresentation::sideSheet) {
        geometry.translate(offset, 0);
    } else {
        geometry.translate(0, offset);
    }
    sheet_->setGeometry(geometry);
}

bool ModalRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        setGeometry(window_->rect());
        layoutSheet();
    }
    if (watched == sheet_ && event->type() == QEvent::LayoutRequest) {
        layoutSheet();
    }
    return QWidget::eventFilter(watched, event);
}

void ModalRoute::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colorsOf(this).barrier);
}

void ModalRoute::mousePressEvent(QMouseEvent* event) {
    if (!sheet_->geometry().contains(event->position().toPoint())) {
        finish();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ModalRoute::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        finish();
        return;
    }
    QWidget::keyPressEvent(event);
}

ModalSheet::ModalSheet(ModalRoute* route, ResolvedModal resolved)
    : QWidget(route), route_(route), resolved_(resolved) {
    setObjectName(QStringLiteral("modalSheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    layout_ = new QVBoxLayout(this);
    const bool bottom = resolved.presentation == ModalPresentation::bottomSheet ||
                        resolved.presentation == ModalPresentation::floatingBottomSheet;
    layout_->setContentsMargins(0, bottom ? 10 : 4, 0, 8);
    layout_->setSpacing(0);
    installEventFilter(route);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
}

bool ModalSheet::draggable() const {
    return resolved_.presentation != ModalPresentation::dialog;
}

void ModalSheet::paintEvent(QPaintEvent*) {
    const TamberColors& c = colorsOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    switch (resolved_.presentation) {
        case ModalPresentation::dialog:
            path.addRoundedRect(r, 16, 16);
            break;
        case ModalPresentation::floatingBottomSheet:
            path.addRoundedRect(r, 28, 28);
            break;
        case ModalPresentation::bottomSheet: {
            // Only the top corners are rounded.
            path.addRoundedRect(r.adjusted(0, 0, 0, 20), 16, 16);
            QPainterPath clip;
            clip.addRect(r);
            path = path.intersected(clip);
            break;
        }
        case ModalPresentation::sideSheet: {
            path.addRoundedRect(r.adjusted(0, 0, 20, 0), 16, 16);
            QPainterPath clip;
            clip.addRect(r);
            path = path.intersected(clip);
            break;
        }
    }
    painter.setPen(QPen(c.border, 1));
    painter.setBrush(c.surfaceRaised);
    painter.drawPath(path);
    if (resolved_.presentation == ModalPresentation::bottomSheet ||
        resolved_.presentation == ModalPresentation::floatingBottomSheet) {
        QColor handle = c.textSecondary;
        handle.setAlphaF(0.35);
        painter.setPen(Qt::NoPen);
        painter.setBrush(handle);
        painter.drawRoundedRect(QRectF(width() / 2.0 - 18, 6, 36, 4), 2, 2);
    }
}

void ModalSheet::mousePressEvent(QMouseEvent* event) {
    if (draggable() && event->button() == Qt::LeftButton) {
        dragStart_ = event->globalPosition().toPoint();
    }
    event->accept();
}

void ModalSheet::mouseMoveEvent(QMouseEvent* event) {
    if (!dragStart_) {
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - *dragStart_;
    const int along =
        resolved_.presentation == ModalPresentation::sideSheet ? delta.x() : delta.y();
    dragOffset_ = std::max(0, along);
    route_->layoutSheet();
}

void ModalSheet::mouseReleaseEvent(QMouseEvent*) {
    if (!dragStart_) {
        return;
    }
    dragStart_.reset();
    const int extent = resolved_.presentation == ModalPresentation::sideSheet ? width() : height();
    // Dragged far enough away: dismissed without a result; otherwise it settles back.
    if (dragOffset_ > std::min(120, extent / 3)) {
        route_->finish();
        return;
    }
    dragOffset_ = 0;
    route_->layoutSheet();
}

void takeAppearanceOf(QWidget* route, const QWidget* opener) {
    route->setLocale(opener->locale());
    applyTheme(route, brightnessOf(opener));
}

ModalRoute* Modal::present(QWidget* context) const {
    QWidget* window = context->window();
    const ModalType modalType = type ? type(context) : ModalType::mobileBottomSheetAndDesktopDialog;
    auto* route = new ModalRoute(window, resolveModalType(modalType, window->width()));
    takeAppearanceOf(route, context);
    route->setBody(body);
    return route;
}

QCoro::Task<QVariant> awaitModal(ModalRoute* route) {
    const std::optional<QVariant> result = co_await route->result();
    co_return result.value_or(QVariant());
}

QCoro::Task<QVariant> Modal::show(QWidget* context) const {
    return awaitModal(present(context));
}

Modal InfoModal::modal() const {
    Modal modal;
    modal.body.title = title;
    const WidgetBuilder content = body;
    modal.body.children.push_back([content](QWidget* parent) {
        auto* padded = new QWidget(parent);
        auto* layout = new QVBoxLayout(padded);
        layout->setContentsMargins(16, 16, 16, 16);
        if (content) {
            layout->addWidget(content(padded));
        }
        return padded;
    });
    modal.body.stickyActionBar = actions;
    const ModalType modalType = type;
    modal.type = [modalType](const QWidget*) { return modalType; };
    return modal;
}

QString ConfirmAction::labelFor(const QWidget* context) const {
    return label.isEmpty() ? ComponentsLocalizations::of(context).deleteLabel() : label;
}

ModalRoute* ConfirmModal::present(QWidget* context) const {
    InfoModal info;
    info.title = ComponentsLocalizations::of(context).confirmAction();
    const QString text = message;
    info.body = [text](QWidget* parent) {
        auto* label = plainTextLabel(text, parent);
        label->setObjectName(QStringLiteral("confirmMessage"));
        label->setWordWrap(true);
        label->setFont(uiFont(14));
        return label;
    };
    info.type = type;
    const ConfirmAction confirm = action;
    info.actions = [confirm](QWidget* parent) -> QWidget* {
        const bool destructive = confirm.type == ConfirmActionType::destructive;
        return new CancelConfirmModalActionsBar(
            parent, {.confirmLabel = confirm.labelFor(parent),
                     .confirmType = destructive ? ButtonType::destructive : ButtonType::primary,
                     .confirmIcon = confirm.icon,
                     .cancelResult = false});
    };
    return info.present(context);
}

QCoro::Task<bool> ConfirmModal::open(QWidget* context) const {
    ModalRoute* route = present(context);
    const QVariant result = co_await awaitModal(route);
    // Only an explicit confirmation counts; every dismissal is a refusal.
    co_return result.typeId() == QMetaType::Bool&& result.toBool();
}

ModalActionsBar::ModalActionsBar(const std::vector<QWidget*>& buttons, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("modalActionsBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);
    layout->addStretch(1);
    for (QWidget* button : buttons) {
        button->setParent(this);
        layout->addWidget(button);
    }
}

Button* ModalActionsBar::addPoppingButton(Button::Options options, QVariant result) {
    auto* button = new Button(std::move(options), this);
    connect(button, &QAbstractButton::clicked, this,
            [button, result] { ModalRoute::pop(button, result); });
    layout()->addWidget(button);
    return button;
}

OkModalActionsBar::OkModalActionsBar(QWidget* parent, QString label) : ModalActionsBar({}, parent) {
    addPoppingButton({.label = label.isEmpty() ? ComponentsLocalizations::of(parent).ok() : label},
                     true)
        ->setObjectName(QStringLiteral("okButton"));
}

CancelConfirmModalActionsBar::CancelConfirmModalActionsBar(QWidget* parent, Options options)
    : ModalActionsBar({}, parent) {
    addPoppingButton(
        {.label = ComponentsLocalizations::of(parent).cancel(), .type = ButtonType::secondary},
        options.cancelResult)
        ->setObjectName(QStringLiteral("cancelButton"));
    addPoppingButton(
        {.label = options.confirmLabel, .icon = options.confirmIcon, .type = options.confirmType},
        true)
        ->setObjectName(QStringLiteral("confirmButton"));
}

CupertinoModalCloseButton::CupertinoModalCloseButton(QWidget* parent)
    : Tappable(new SymbolIcon(QStringLiteral("close"), 18), parent) {
    setScaleOnPress(true);
    setObjectName(QStringLiteral("modalCloseControl"));
    connect(this, &SimpleTappable::tapped, this, [this] { ModalRoute::pop(this); });
    setFixedSize(28, 28);
    const QString label = ComponentsLocalizations::of(parent).close();
    setToolTip(label);
    setAccessibleName(label);
}

CupertinoModalPageContainer::CupertinoModalPageContainer(const QString& title, QWidget* body,
                                                         QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 12, 14, 8);
    auto* titleLabel = plainTextLabel(title, header);
    titleLabel->setObjectName(QStringLiteral("modalTitle"));
    titleLabel->setFont(uiFont(16, QFont::DemiBold));
    headerLayout->addWidget(titleLabel, 1);
    headerLayout->addWidget(new CupertinoModalCloseButton(header));
    layout->addWidget(header);
    body->setParent(this);
    layout->addWidget(body, 1);
}

ModalRoute* AdaptiveCupertinoModal::present(QWidget* context, const WidgetBuilder& builder) {
    QWidget* window = context->window();
    const bool wide = window->width() >= kModalDesktopBreakpoint;
    auto* route =
        new ModalRoute(window, {wide ? ModalPresentation::dialog : ModalPresentation::bottomSheet});
    takeAppearanceOf(route, context);
    route->setBareContent(builder(route->sheet()));
    return route;
}

QCoro::Task<QVariant> AdaptiveCupertinoModal::show(QWidget* context, WidgetBuilder builder) {
    return awaitModal(present(context, builder));
}

SelectListView::SelectListView(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(12, 4, 12, 4);
    layout_->setSpacing(2);
}

void SelectListView::showProgress() {
    setRows({});
    progress_ = new ProgressSpinner(this);
    layout_->addWidget(progress_, 0, Qt::AlignCenter);
    setMinimumHeight(96);
}

bool SelectListView::showsProgress() const {
    return progress_ != nullptr;
}

QList<QWidget*> SelectListView::rowWidgets() const {
    QList<QWidget*> rows;
    for (int i = 0; i < layout_->count(); ++i) {
        if (QWidget* w = layout_->itemAt(i)->widget(); w && w != progress_) {
            rows.append(w);
        }
    }
    return rows;
}

namespace {
class SelectRowWidget : public SimpleTappable {
public:
    SelectRowWidget(const SelectRow& row, QWidget* parent)
        : SimpleTappable(new QWidget, parent),
          selected_(row.initiallySelected),
          marked_(row.marked) {
        setObjectName(QStringLiteral("selectRow"));
        setTappable(!selected_);
        auto* layout = new QHBoxLayout(child_);
        layout->setContentsMargins(12, 8, 10, 8);
        layout->setSpacing(10);
        row.content->setParent(child_);
        layout->addWidget(row.content, 1);
        if (selected_ || marked_) {
            auto* check = new SymbolIcon(QStringLiteral("check"), 18, child_);
            check->setObjectName(QStringLiteral("selectCheck"));
            check->setColor(colorsOf(parent).primary);
            layout->addWidget(check);
        }
        setEnabled(!selected_);
        setMinimumHeight(40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TamberColors& c = colorsOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Qt::transparent;
        if (marked_ || selected_) {
            fill = c.primary;
            fill.setAlphaF(selected_ ? 0.08 : 0.14);
        } else if (hovered() || hasFocus()) {
            fill = c.surfaceHover;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), 10, 10);
    }

private:
    bool selected_;
    bool marked_;
};
}  // namespace

void SelectListView::setRows(const std::vector<SelectRow>& rows) {
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    progress_ = nullptr;
    setMinimumHeight(0);
    for (size_t index = 0; index < rows.size(); ++index) {
        auto* widget = new SelectRowWidget(rows[index], this);
        connect(widget, &SimpleTappable::tapped, this,
                [this, index] { Q_EMIT rowChosen(static_cast<int>(index)); });
        layout_->addWidget(widget);
    }
}

}  // namespace tamber
