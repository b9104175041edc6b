#pragma once

#include "parlo_server/gateway/parlo_backend_bloc.h"
#include "parlo_server/models/auth_user.h"

#include "tamber_utils/bloc/bloc_base.h"
#include "tamber_utils/bloc/bloc_provider.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>
#include <stdexcept>

namespace parlo {

// The account settings kept on the backend.
struct UserSettings {
    // Whether the user's recordings may be used for training.
    bool useRecordingsForTraining = false;
    bool operator==(const UserSettings&) const = default;
};

// A backend answer without the body an account value needs (a status outside 200-299, or
// empty).
class AccountDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The signed-in user's account record and backend settings.
class UserBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    // Starts the first refresh without waiting for it.
    explicit UserBloc(ParloBackendBloc& backend, QObject* parent = nullptr);
    static UserBloc& of(const QWidget* context) {
        return tamber::BlocProvider<UserBloc>::of(context);
    }

    tamber::DataSubject<std::optional<AuthUser>>& user() { return user_; }
    tamber::DataSubject<std::optional<UserSettings>>& userSettings() { return userSettings_; }

    // Fetches the user, then the settings; stops at the first answer without body (throwing
    // AccountDataError) and keeps the values published so far.
    QCoro::Task<> refreshData();

    // Stores whether the recordings may be used for training; an answer outside 200-299
    // throws AccountDataError. The refresh that follows a stored change may fail: the change
    // stands, and the published settings stay as they were until a later refresh.
    QCoro::Task<> setUseRecordingsForTraining(bool value);

private:
    QPointer<ParloBackendBloc> backend_;
    tamber::DataSubject<std::optional<AuthUser>> user_{std::nullopt};
    tamber::DataSubject<std::optional<UserSettings>> userSettings_{std::nullopt};
};

}  // namespace parlo
