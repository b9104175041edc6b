#include "parlo_app/blocs/account/user_bloc.h"

#include "tamber_utils/async/unawaited.h"

#include <QDebug>

namespace parlo {

UserBloc::UserBloc(ParloBackendBloc& backend, QObject* parent)
    : BlocBase(parent), backend_(&backend) {
    tamber::unawaited(refreshData(), QStringLiteral("loading the account data"));
}

QCoro::Task<> UserBloc::refreshData() {
    QPointer self(this);
    if (!backend_) {
        co_return;
    }
    const auto userResponse = co_await backend_->api().authV1UserGetUserGet();
    if (!self || !backend_) {
        co_return;
    }
    if (!userResponse.body) {
        throw AccountDataError("get_user answered status " +
                               std::to_string(userResponse.statusCode) + " without a user");
    }
    user_.add(userResponse.body->user);

    const auto settingsResponse = co_await backend_->api().userV1GetUserSettingsGet();
    if (!self) {
        co_return;
    }
    if (!settingsResponse.body) {
        throw AccountDataError("get_user_settings answered status " +
                               std::to_string(settingsResponse.statusCode) + " without settings");
    }
    userSettings_.add(UserSettings{settingsResponse.body->useRecordingsForTraining});
}

QCoro::Task<> UserBloc::setUseRecordingsForTraining(bool value) {
    QPointer self(this);
    if (!backend_) {
        throw AccountDataError("the backend is gone");
    }
    UserV1UpdateUserSettingsPostRequestBody body{value};
    const auto response = co_await backend_->api().userV1UpdateUserSettingsPost(std::move(body));
    if (!response.isSuccessful()) {
        throw AccountDataError(
            (response.error.value_or(QStringLiteral("update_user_settings answered status %1")
                                         .arg(response.statusCode)))
                .toStdString());
    }
    if (!self) {
        co_return;
    }
    try {
        co_await refreshData();
    } catch (const std::exception& error) {
        qDebug().noquote() << "Stored the training consent; reading it back failed:"
                           << error.what();
    }
}

}  // namespace parlo
