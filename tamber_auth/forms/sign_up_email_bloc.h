#pragma once

#include "tamber_auth/forms/editable_text.h"
#include "tamber_auth/login/login_result.h"
#include "tamber_auth/login/tamber_auth_login_controller.h"

#include "tamber_utils/bloc/bloc_base.h"
#include "tamber_utils/bloc/bloc_provider.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

namespace tamber {

// The e-mail sign-up form of the signed-out app.
class SignUpEmailBloc : public BlocBase {
    Q_OBJECT
public:
    explicit SignUpEmailBloc(TamberAuthLoginController& loginController, QObject* parent = nullptr);
    static SignUpEmailBloc& of(const QWidget* context) {
        return BlocProvider<SignUpEmailBloc>::of(context);
    }

    TamberAuthLoginController& loginController() const { return *loginController_; }
    EditableText& name() { return name_; }
    EditableText& email() { return email_; }
    EditableText& password() { return password_; }
    DataSubject<bool>& passwordHidden() { return passwordHidden_; }
    DataSubject<std::optional<LoginError>>& error() { return error_; }
    DataSubject<bool>& loading() { return loading_; }

    // One request at a time; empty fields send nothing.
    QCoro::Task<> signUp();

private:
    QPointer<TamberAuthLoginController> loginController_;
    EditableText name_;
    EditableText email_;
    EditableText password_;
    DataSubject<bool> passwordHidden_{true};
    DataSubject<std::optional<LoginError>> error_{std::nullopt};
    DataSubject<bool> loading_{false};
};

}  // namespace tamber
