#pragma once

#include "tamber_auth/forms/editable_text.h"
#include "tamber_auth/login/tamber_auth_login_controller.h"
#include "tamber_components/modals.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace parlo {

// Asks the auth service for a password-reset mail. Whatever the service answers, the modal
// ends on the same "done" step, so it never tells whether an account exists; only a request
// that could not be made brings the e-mail step back with a notice.
class ForgotPasswordModal : public QObject {
    Q_OBJECT
public:
    enum class State { enterEmail, loading, result };

    ForgotPasswordModal(const QString& email, tamber::TamberAuthLoginController& loginController,
                        QObject* parent = nullptr);

    tamber::EditableText& email() { return email_; }
    tamber::DataSubject<State>& state() { return state_; }
    // Set when the last request could not be made; cleared by the next one.
    tamber::DataSubject<bool>& requestFailed() { return requestFailed_; }

    // Shows the modal over the window of `context`; the modal then lives as long as it is open.
    tamber::ModalRoute* present(QWidget* context);
    // Shows it and completes when it is closed.
    QCoro::Task<> open(QWidget* context);

    QCoro::Task<> sendRequest();

private:
    QWidget* buildBody(QWidget* parent);

    QPointer<tamber::TamberAuthLoginController> loginController_;
    tamber::EditableText email_;
    tamber::DataSubject<State> state_{State::enterEmail};
    tamber::DataSubject<bool> requestFailed_{false};
};

}  // namespace parlo
