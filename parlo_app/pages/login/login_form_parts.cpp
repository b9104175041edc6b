/*
 * Builds the shared pieces of the sign-in forms and ties each one to reactive holders, so the
 * holders rather than the widgets keep the state. boundTextfield is the base that the e-mail and
 * password fields build on. The other helpers attach observers with the new widget as their
 * context.
 */
#include "parlo_app/pages/login/login_form_parts.h"

#include "tamber_components/theme.h"
#include "tamber_utils/reactive/observe.h"

#include <QVBoxLayout>

namespace parlo {

tamber::StyledTextfield* boundTextfield(tamber::EditableText& text,
                                        tamber::StyledTextfield::Options options, QWidget* parent) {
    // The field starts from the holder's current text. The two connections below keep the two in
    // step afterwards.
    options.text = text.text();
    auto* field = new tamber::StyledTextfield(std::move(options), parent);
    QObject::connect(field, &tamber::StyledTextfield::textChanged, &text,
                     &tamber::EditableText::setText);
    // The inequality check breaks the loop field to holder to field. Without it, every keystroke
    // would be written back into the field that produced it.
    QObject::connect(&text, &tamber::EditableText::textChanged, field,
                     [field](const QString& value) {
                         if (field->text() != value) {
                             field->setText(value);
                         }
                     });
    return field;
}

tamber::StyledTextfield* emailTextfield(tamber::EditableText& text, QWidget* parent) {
    auto* field = boundTextfield(text,
                                 {.hint = QStringLiteral("Gib deine E-Mail-Adresse ein"),
                                  .keyboardType = tamber::KeyboardType::emailAddress,
                                  .leadingIcon = QStringLiteral("mail")},
                                 parent);
    field->setObjectName(QStringLiteral("emailField"));
    return field;
}

tamber::StyledTextfield* passwordTextfield(tamber::EditableText& text,
                                           tamber::DataSubject<bool>& hidden,
                                           const PasswordTooltips& tooltips, QWidget* parent) {
    // The eye is created without a parent and handed to the field as its trailing widget.
    auto* eye =
        new tamber::SimpleTappable(new tamber::SymbolIcon(QStringLiteral("visibility"), 18));
    eye->setObjectName(QStringLiteral("passwordVisibility"));
    eye->setTappable(true);
    eye->setFixedSize(28, 28);
    // obscureText is seeded from the current value of hidden. From then on the observer below
    // keeps it, the icon and the tooltip in step.
    auto* field = boundTextfield(text,
                                 {.hint = QStringLiteral("Gib dein Passwort ein"),
                                  .obscureText = hidden.value(),
                                  .leadingIcon = QStringLiteral("key"),
                                  .trailing = eye},
                                 parent);
    field->setObjectName(QStringLiteral("passwordField"));
    // The eye sits in the frame; Tab goes from the password straight to the button.
    eye->setFocusPolicy(Qt::NoFocus);
    // A tap only flips the subject, and every visible change comes from the observer. hidden is
    // captured by reference, so the subject must outlive the field.
    QObject::connect(eye, &tamber::SimpleTappable::tapped, field,
                     [&hidden] { hidden.add(!hidden.value()); });
    // Relies on the eye's child being the SymbolIcon created above; the static_cast does not check
    // this.
    auto* icon = static_cast<tamber::SymbolIcon*>(eye->child());
    tamber::observe(field, hidden, [field, eye, icon, tooltips](bool isHidden) {
        field->setObscureText(isHidden);
        icon->setName(isHidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"));
        // The tip names the action a tap would take: while the characters are hidden it offers to
        // show them.
        const QString tip = isHidden ? tooltips.show : tooltips.hide;
        eye->setToolTip(tip);
        eye->setAccessibleName(tip);
    });
    return field;
}

tamber::Button* submitButton(const QString& label, const tamber::DataSubject<bool>& loading,
                             QWidget* parent) {
    auto* button = new tamber::Button({.label = label,
                                       .icon = QStringLiteral("arrow_forward"),
                                       .type = tamber::ButtonType::primary},
                                      parent);
    // The button follows the subject in both directions, entering and leaving the loading look.
    tamber::observe(button, loading, [button](bool isLoading) { button->setLoading(isLoading); });
    return button;
}

QWidget* loginErrorArea(const tamber::DataSubject<std::optional<tamber::LoginError>>& error,
                        QWidget* parent) {
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("loginErrorArea"));
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    tamber::observe(area, error, [area, layout](const std::optional<tamber::LoginError>& value) {
        // Each error value rebuilds the area from empty. nullopt leaves it empty and hidden, so it
        // takes no space in the form.
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (value) {
            layout->addWidget(new tamber::Alert(QStringLiteral("Ein Fehler ist aufgetreten"),
                                                tamber::loginErrorToString(*value),
                                                tamber::AlertStyle::destructive, area));
        }
        area->setVisible(value.has_value());
    });
    return area;
}

}  // namespace parlo
