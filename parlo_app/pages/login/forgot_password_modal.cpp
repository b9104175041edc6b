/*
 * Runs the password-reset modal as a three-step state machine held in state_. present builds an
 * info modal whose body rebuilds itself on every change of state_, then reparents this object to
 * the route. sendRequest moves the state from loading to result, or back to enterEmail with
 * requestFailed_ set when the call throws. The e-mail text lives in email_, so it survives each
 * rebuild of the body.
 */
#include "parlo_app/pages/login/forgot_password_modal.h"

#include "parlo_app/pages/login/login_form_parts.h"
#include "tamber_components/fields.h"
#include "tamber_components/misc.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/reactive/observe.h"

#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>

namespace parlo {

ForgotPasswordModal::ForgotPasswordModal(const QString& email,
                                         tamber::TamberAuthLoginController& loginController,
                                         QObject* parent)
    : QObject(parent), loginController_(&loginController) {
    email_.setText(email);
}

tamber::ModalRoute* ForgotPasswordModal::present(QWidget* context) {
    tamber::InfoModal info{
        .title = QStringLiteral("Forgot Password"),
        .body = [self = QPointer(this)](QWidget* parent) -> QWidget* {
            return self ? self->buildBody(parent) : new QWidget(parent);
        },
        .type = tamber::ModalType::mobileBottomSheetAndDesktopDialog,
    };
    tamber::ModalRoute* route = info.present(context);
    route->setObjectName(QStringLiteral("forgotPasswordModal"));
    // Reparenting gives ownership to the route, so this object is deleted together with it;
    // callers must not delete it themselves.
    setParent(route);
    return route;
}

QCoro::Task<> ForgotPasswordModal::open(QWidget* context) {
    co_await tamber::awaitModal(present(context));
}

QCoro::Task<> ForgotPasswordModal::sendRequest() {
    // A second press while a request is running is ignored, so a click plus Enter cannot send
    // twice.
    if (state_.value() == State::loading) {
        co_return;
    }
    // Taken before the first co_await, so that after resuming no state is written if this object
    // was destroyed in the meantime.
    QPointer self(this);
    // Order matters here. Writing state_ triggers the rebuild, which reads requestFailed_, so the
    // flag is set first on both the start and the failure path.
    requestFailed_.add(false);
    state_.add(State::loading);
    // Copied now, so edits made during the request do not change what is sent.
    const QString email = email_.text();
    try {
        // A vanished controller takes the same catch path as a failed request.
        if (!loginController_) {
            throw std::runtime_error("no login controller");
        }
        // Accepted, refused or unknown address: the answer is not shown, so that the modal
        // does not tell which addresses have an account.
        co_await loginController_->requestPasswordReset(email);
        if (self) {
            state_.add(State::result);
        }
    } catch (const std::exception& error) {
        qDebug() << "The password-reset request failed:" << error.what();
        if (self) {
            requestFailed_.add(true);
            state_.add(State::enterEmail);
        }
    }
}

QWidget* ForgotPasswordModal::buildBody(QWidget* parent) {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("forgotPasswordBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    body->setMinimumWidth(280);
    tamber::observe(body, state_, [this, body, layout](State state) {
        // Every state change deletes all widgets of the previous step and builds the new step from
        // scratch.
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        switch (state) {
            case State::enterEmail: {
                auto* field = boundTextfield(email_,
                                             {.label = QStringLiteral("Email-Adresse"),
                                              .keyboardType = tamber::KeyboardType::emailAddress},
                                             body);
                field->setObjectName(QStringLiteral("resetEmailField"));
                layout->addWidget(field);
                // The alert reads requestFailed_ once, when the step is built, and does not
                // observe it. This works because sendRequest sets the flag before it changes the
                // state.
                if (requestFailed_.value()) {
                    layout->addWidget(new tamber::Alert(
                        QStringLiteral("Die Anfrage konnte nicht gesendet werden."),
                        QStringLiteral("Bitte prüfen Sie Ihre Verbindung und versuchen Sie es "
                                       "erneut."),
                        tamber::AlertStyle::destructive, body));
                }
                auto* send = new tamber::Button(
                    {.label = QStringLiteral("Senden"), .type = tamber::ButtonType::primary}, body);
                send->setObjectName(QStringLiteral("resetSend"));
                QObject::connect(send, &QAbstractButton::clicked, this, [this] {
                    tamber::unawaited(sendRequest(), QStringLiteral("password reset request"));
                });
                // Enter in the field clicks Send, so it passes through the same loading guard.
                QObject::connect(field, &tamber::StyledTextfield::submitted, send,
                                 &QAbstractButton::click);
                layout->addWidget(send);
                // Focus is deferred to the next event-loop turn, after the freshly built field is
                // in place.
                QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
                break;
            }
            case State::loading:
                layout->addWidget(new tamber::ProgressSpinner(body), 0, Qt::AlignCenter);
                break;
            case State::result: {
                auto* done = new tamber::Button(
                    {.label = QStringLiteral("Fertig"), .type = tamber::ButtonType::primary}, body);
                done->setObjectName(QStringLiteral("resetDone"));
                // Done pops the route, which closes the modal and lets open() complete.
                QObject::connect(done, &QAbstractButton::clicked, body,
                                 [done] { tamber::ModalRoute::pop(done); });
                layout->addWidget(done);
                QTimer::singleShot(0, done, [done] { done->setFocus(Qt::OtherFocusReason); });
                break;
            }
        }
    });
    return body;
}

}  // namespace parlo
