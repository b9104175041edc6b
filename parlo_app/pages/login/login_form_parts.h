#pragma once

#include "tamber_auth/forms/editable_text.h"
#include "tamber_auth/login/login_result.h"
#include "tamber_components/buttons.h"
#include "tamber_components/fields.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QWidget>

#include <optional>

namespace parlo {

// A text field that shows and edits a form holder's text, so the text survives the page.
tamber::StyledTextfield* boundTextfield(tamber::EditableText& text,
                                        tamber::StyledTextfield::Options options, QWidget* parent);

// The e-mail field of the sign-in and sign-up forms.
tamber::StyledTextfield* emailTextfield(tamber::EditableText& text, QWidget* parent);

// The tooltips of the password field's eye: while hidden, while shown.
struct PasswordTooltips {
    QString show;
    QString hide;
};

// A password field whose characters hide while `hidden` is true; the eye at its end flips it.
tamber::StyledTextfield* passwordTextfield(tamber::EditableText& text,
                                           tamber::DataSubject<bool>& hidden,
                                           const PasswordTooltips& tooltips, QWidget* parent);

// A primary button with an arrow that turns into a progress indicator, without action, while
// `loading` is true.
tamber::Button* submitButton(const QString& label, const tamber::DataSubject<bool>& loading,
                             QWidget* parent);

// Nothing while there is no error; otherwise a destructive alert with the error's text.
QWidget* loginErrorArea(const tamber::DataSubject<std::optional<tamber::LoginError>>& error,
                        QWidget* parent);

}  // namespace parlo
