#include "parlo_app/pages/feedback/feedback_page.h"

#include "parlo_app/widgets/authenticated_desktop_container.h"
#include "tamber_components/buttons.h"
#include "tamber_components/misc.h"
#include "tamber_components/page.h"
#include "tamber_components/text_area.h"
#include "tamber_components/theme.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/bloc/bloc_provider.h"
#include "tamber_utils/reactive/observe.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace parlo {

namespace {

constexpr int kRatingMax = 5;

// Lays its children out in rows, starting a new row when the width runs out.
class WrapLayout : public QLayout {
public:
    explicit WrapLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {
        setContentsMargins(0, 0, 0, 0);
    }
    ~WrapLayout() override {
        while (QLayoutItem* item = takeAt(0)) {
            delete item;
        }
    }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override {
        QSize size;
        for (QLayoutItem* item : items_) {
            size = size.expandedTo(item->minimumSize());
        }
        return size;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    int arrange(const QRect& rect, bool apply) const {
        int x = rect.x();
        int y = rect.y();
        int rowHeight = 0;
        for (QLayoutItem* item : items_) {
            const QSize size = item->sizeHint();
            if (x > rect.x() && x + size.width() > rect.right() + 1) {
                x = rect.x();
                y += rowHeight + spacing_;
                rowHeight = 0;
            }
            if (apply) {
                item->setGeometry(QRect(QPoint(x, y), size));
            }
            x += size.width() + spacing_;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight - rect.y();
    }

    QList<QLayoutItem*> items_;
    int spacing_;
};

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = tamber::plainTextLabel(text, parent);
    label->setFont(tamber::uiFont(15, QFont::DemiBold));
    return label;
}

QLabel* explanation(const QString& text, QWidget* parent) {
    auto* label = tamber::plainTextLabel(text, parent);
    label->setFont(tamber::uiFont(13));
    label->setWordWrap(true);
    tamber::makeSecondaryText(label);
    return label;
}

class IntroCard : public QWidget {
public:
    explicit IntroCard(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("feedbackIntro"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        icon_ = new tamber::SymbolIcon(QStringLiteral("feedback"), 28, this);
        row->addWidget(icon_, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        title_ = tamber::plainTextLabel(QStringLiteral("Dein Feedback ist uns wichtig!"), this);
        title_->setFont(tamber::uiFont(15, QFont::DemiBold));
        title_->setWordWrap(true);
        texts->addWidget(title_);
        texts->addWidget(explanation(QStringLiteral("Hilf uns dabei, Parlo zu verbessern"), this));
        row->addLayout(texts, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const tamber::TamberColors& c = tamber::colorsOf(this);
        icon_->setColor(c.primary);
        if (title_->palette().color(QPalette::WindowText) != c.primary) {
            QPalette palette = title_->palette();
            palette.setColor(QPalette::WindowText, c.primary);
            title_->setPalette(palette);
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = c.primary;
        fill.setAlphaF(tamber::brightnessOf(this) == tamber::Brightness::dark ? 0.14 : 0.07);
        QColor border = c.primary;
        border.setAlphaF(0.3);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    tamber::SymbolIcon* icon_;
    QLabel* title_;
};

QWidget* categoryChips(FeedbackBloc& bloc) {
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("feedbackCategories"));
    auto* layout = new WrapLayout(chips, 8);
    struct Choice {
        FeedbackCategory category;
        QString label;
        QString icon;
    };
    const QList<Choice> choices{
        {FeedbackCategory::bug, QStringLiteral("Fehler melden"), QStringLiteral("bug_report")},
        {FeedbackCategory::general, QStringLiteral("Allgemeines Feedback"),
         QStringLiteral("chat_bubble")},
        {FeedbackCategory::featureRequest, QStringLiteral("Feature-Wunsch"),
         QStringLiteral("lightbulb")},
    };
    for (const Choice& choice : choices) {
        auto* chip = new tamber::TappableChip({.label = choice.label, .icon = choice.icon}, chips);
        chip->setObjectName(QStringLiteral("category_") + feedbackCategoryName(choice.category));
        layout->addWidget(chip);
        const FeedbackCategory category = choice.category;
        QObject::connect(chip, &QAbstractButton::clicked, chip,
                         [&bloc, category] { bloc.category().add(category); });
        tamber::observe(chip, bloc.category(), [chip, category](FeedbackCategory current) {
            chip->setSelected(current == category);
        });
    }
    return chips;
}

// One microphone of the rating: filled on a light tint up to the current rating.
class RatingIcon : public tamber::SimpleTappable {
public:
    RatingIcon(int value, QWidget* parent)
        : SimpleTappable(new tamber::SymbolIcon(QStringLiteral("mic"), 22), parent) {
        setTappable(true);
        setFixedSize(40, 40);
        const QString tip = QString::number(value) +
                            (value == 1 ? QStringLiteral(" Stern") : QStringLiteral(" Sterne"));
        setToolTip(tip);
        setAccessibleName(tip);
    }
    void setFilled(bool filled) {
        filled_ = filled;
        static_cast<tamber::SymbolIcon*>(child())->setName(filled ? QStringLiteral("mic_fill")
                                                                  : QStringLiteral("mic"));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const tamber::TamberColors& c = tamber::colorsOf(this);
        auto* icon = static_cast<tamber::SymbolIcon*>(child());
        icon->setColor(filled_ ? c.primary : c.textSecondary);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (filled_ || hovered()) {
            QColor fill = filled_ ? c.primary : c.surfaceHover;
            if (filled_) {
                fill.setAlphaF(0.15);
            }
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()), 10, 10);
        }
    }

private:
    bool filled_ = false;
};

QWidget* ratingRow(FeedbackBloc& bloc) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("feedbackRating"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (int value = 1; value <= kRatingMax; ++value) {
        auto* icon = new RatingIcon(value, row);
        icon->setObjectName(QStringLiteral("rating_%1").arg(value));
        layout->addWidget(icon);
        QObject::connect(icon, &tamber::SimpleTappable::tapped, icon,
                         [&bloc, value] { bloc.rating().add(value); });
        tamber::observe(icon, bloc.rating(),
                        [icon, value](int rating) { icon->setFilled(value <= rating); });
    }
    layout->addStretch(1);
    return row;
}

}  // namespace

FeedbackPage::FeedbackPage(ParloBackendBloc& backend, QWidget* parent)
    : QWidget(parent), bloc_(new FeedbackBloc(backend, this)) {
    setObjectName(QStringLiteral("feedbackPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FeedbackBloc& bloc = *bloc_;

    auto* text =
        new tamber::StyledTextArea({.text = bloc.text().text(),
                                    .hint = QStringLiteral("Beschreiben Sie Ihr Feedback hier..."),
                                    .minLines = 4,
                                    .maxLines = 6});
    text->setObjectName(QStringLiteral("feedbackText"));
    // Tab leads on to the send button; a tab character has no use in a feedback text.
    text->editor()->setTabChangesFocus(true);
    connect(text, &tamber::StyledTextArea::textEdited, &bloc.text(),
            &tamber::EditableText::setText);

    auto* sendButton = new tamber::Button({.label = QStringLiteral("Feedback senden"),
                                           .icon = QStringLiteral("send"),
                                           .type = tamber::ButtonType::primary});
    sendButton->setObjectName(QStringLiteral("feedbackSend"));
    const auto updateButton = [sendButton, &bloc] {
        const bool sending = bloc.sending().value();
        sendButton->setText(sending ? QStringLiteral("Wird gesendet...")
                                    : QStringLiteral("Feedback senden"));
        sendButton->setLoading(sending, 16);
        sendButton->setEnabled(!sending && !bloc.text().text().trimmed().isEmpty());
    };
    connect(&bloc.text(), &tamber::EditableText::textChanged, sendButton, updateButton);
    tamber::observe(sendButton, bloc.sending(), [updateButton](bool) { updateButton(); });
    connect(sendButton, &QAbstractButton::clicked, this,
            [this] { tamber::unawaited(send(), QStringLiteral("sending feedback")); });

    auto* column = new tamber::SliverColumn(
        {new IntroCard, new tamber::SliverGap(8),
         new tamber::SectionHeader(QStringLiteral("Kategorie")), categoryChips(bloc),
         new tamber::SliverGap(8), heading(QStringLiteral("Bewertung"), nullptr),
         explanation(QStringLiteral("Wie bewerten Deine bisherige Erfahrung mit Parlo?"), nullptr),
         ratingRow(bloc), new tamber::SliverGap(8),
         heading(QStringLiteral("Dein Feedback"), nullptr),
         explanation(QStringLiteral(
                         "Teilen uns deine Gedanken, Verbesserungsvorschläge oder Probleme mit."),
                     nullptr),
         text, new tamber::SliverGap(8), sendButton},
        8);
    // The content finds the form through its provider, like every other state holder.
    auto* holder = new QWidget;
    layout->addWidget(new tamber::BlocProvider<FeedbackBloc>(bloc_, holder, this));
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(new AuthenticatedDesktopContainer(
        {.title = QStringLiteral("Feedback"),
         .state = NavigationState::feedback,
         .body = {new tamber::SliverGap(16), new tamber::LimitedContainer(column, 800, 16),
                  new tamber::SliverGap(24)}},
        holder));
    // The page is there to type: the cursor starts in the text.
    QTimer::singleShot(0, text, [text] { text->editor()->setFocus(Qt::OtherFocusReason); });
}

QCoro::Task<> FeedbackPage::send() {
    QPointer self(this);
    if (bloc_->sending().value()) {
        co_return;
    }
    const bool accepted = co_await bloc_->submitFeedback();
    if (self && accepted) {
        Q_EMIT closeRequested();
    }
}

}  // namespace parlo
