#include "tamber_components/fields.h"

#include "tamber_components/misc.h"
#include "tamber_components/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QVBoxLayout>

namespace tamber {

namespace {
class PasswordBulletStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return 0x2022;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
}  // namespace

void paintFieldFrame(QWidget* field, bool focused) {
    const TamberColors& c = colorsOf(field);
    QPainter painter(field);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(focused ? c.primary : c.border, focused ? 1.6 : 1));
    painter.setBrush(c.surface);
    painter.drawRoundedRect(QRectF(field->rect()).adjusted(0.8, 0.8, -0.8, -0.8), 10, 10);
}

class StyledTextfield::Frame : public QWidget {
public:
    Frame(QLineEdit* edit, const QString& leadingIcon, QWidget* trailing, QWidget* parent)
        : QWidget(parent), edit_(edit) {
        setObjectName(QStringLiteral("textfieldFrame"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 0, trailing ? 8 : 12, 0);
        layout->setSpacing(8);
        if (!leadingIcon.isEmpty()) {
            auto* icon = new SymbolIcon(leadingIcon, 18, this);
            icon->setObjectName(QStringLiteral("textfieldLeadingIcon"));
            makeSecondaryText(icon);
            layout->addWidget(icon);
        }
        layout->addWidget(edit, 1);
        if (trailing) {
            layout->addWidget(trailing);
        }
        setFixedHeight(40);
    }

protected:
    void paintEvent(QPaintEvent*) override { paintFieldFrame(this, edit_->hasFocus()); }

private:
    QLineEdit* edit_;
};

StyledTextfield::StyledTextfield(Options options, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!options.label.isEmpty()) {
        auto* label = plainTextLabel(options.label, this);
        label->setObjectName(QStringLiteral("textfieldLabel"));
        label->setFont(uiFont(12, QFont::DemiBold));
        layout->addWidget(label);
    }
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setFont(uiFont(14));
    edit_->setPlaceholderText(options.hint);
    edit_->setText(options.text);
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Transparent so the rounded frame shows; obscured text uses "•".
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(palette);
    auto* style = new PasswordBulletStyle;
    style->setParent(edit_);
    edit_->setStyle(style);
    switch (options.keyboardType) {
        case KeyboardType::emailAddress:
            edit_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
            break;
        case KeyboardType::number:
            edit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            break;
        case KeyboardType::url:
            edit_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
            break;
        case KeyboardType::visiblePassword:
            edit_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
            break;
        case KeyboardType::text:
            break;
    }
    setObscureText(options.obscureText);
    connect(edit_, &QLineEdit::textChanged, this, &StyledTextfield::textChanged);
    connect(edit_, &QLineEdit::returnPressed, this, [this] { Q_EMIT submitted(edit_->text()); });
    frame_ = new Frame(edit_, options.leadingIcon, options.trailing, this);
    edit_->installEventFilter(this);
    layout->addWidget(frame_);
    setFocusProxy(edit_);
}

void StyledTextfield::setObscureText(bool obscure) {
    edit_->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    const Qt::InputMethodHints secret = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    edit_->setInputMethodHints(obscure ? edit_->inputMethodHints() | secret
                                       : edit_->inputMethodHints() & ~Qt::ImhSensitiveData);
}

bool StyledTextfield::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        frame_->update();
    }
    return QWidget::eventFilter(watched, event);
}

Alert::Alert(const QString& title, const QString& subtitle, AlertStyle style, QWidget* parent)
    : QWidget(parent), style_(style) {
    setObjectName(QStringLiteral("alert"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* icon = new SymbolIcon(QStringLiteral("info"), 20, this);
    icon->setColor(style == AlertStyle::destructive ? colorsOf(parent).destructive
                                                    : colorsOf(parent).primary);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = plainTextLabel(title, this);
    titleLabel->setFont(uiFont(13, QFont::DemiBold));
    titleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* subtitleLabel = plainTextLabel(subtitle, this);
        subtitleLabel->setFont(uiFont(12));
        subtitleLabel->setWordWrap(true);
        makeSecondaryText(subtitleLabel);
        texts->addWidget(subtitleLabel);
    }
    row->addLayout(texts, 1);
}

void Alert::paintEvent(QPaintEvent*) {
    const TamberColors& c = colorsOf(this);
    const QColor accent = style_ == AlertStyle::destructive ? c.destructive : c.primary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent;
    fill.setAlphaF(brightnessOf(this) == Brightness::dark ? 0.16 : 0.08);
    QColor border = accent;
    border.setAlphaF(0.35);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace tamber
