#include "parlo_app/blocs/account/feedback_bloc.h"

#include "tamber_components/toasts.h"

#include <QDebug>

namespace parlo {

QString feedbackCategoryName(FeedbackCategory category) {
    switch (category) {
        case FeedbackCategory::bug:
            return QStringLiteral("bug");
        case FeedbackCategory::general:
            return QStringLiteral("general");
        case FeedbackCategory::featureRequest:
            return QStringLiteral("featureRequest");
    }
    return QStringLiteral("general");
}

FeedbackBloc::FeedbackBloc(ParloBackendBloc& backend, QObject* parent)
    : BlocBase(parent), backend_(&backend) {}

QCoro::Task<bool> FeedbackBloc::submitFeedback() {
    QPointer self(this);
    sending_.add(true);
    MainV1SubmitFeedbackPostRequestBody body{feedbackCategoryName(category_.value()),
                                             rating_.value(), text_.text()};
    bool accepted = false;
    try {
        if (!backend_) {
            throw std::runtime_error("no backend");
        }
        const auto response = co_await backend_->api().mainV1SubmitFeedbackPost(std::move(body));
        accepted = response.isSuccessful();
        if (!accepted) {
            qDebug() << "Feedback was not accepted, status" << response.statusCode;
        }
    } catch (const std::exception& error) {
        qDebug() << "Sending feedback failed:" << error.what();
    } catch (...) {
        qDebug() << "Sending feedback failed";
    }
    if (accepted) {
        tamber::ToastBuilder::showAutoCloseToast(
            QStringLiteral("Feedback erfolgreich gesendet. Danke!"), std::nullopt,
            tamber::ToastType::success);
    } else {
        tamber::ToastBuilder::showSimpleToast(QStringLiteral("Fehler beim Senden des Feedbacks."),
                                              QStringLiteral("Bitte versuchen Sie es erneut."));
    }
    if (self) {
        sending_.add(false);
    }
    co_return accepted;
}

}  // namespace parlo
