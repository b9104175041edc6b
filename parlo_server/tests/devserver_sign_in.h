#pragma once

#include "devserver/dev_server.h"
#include "parlo_server/gateway/parlo_backend_bloc.h"
#include "tamber_auth/tamber_auth_api_controller.h"
#include "tamber_utils/storage/secure_key_value_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QUuid>
#include <QtGlobal>

#include <memory>

namespace parlo::testing {

// A user signed up at the devserver, its session on the real Secret Service under a key of
// its own, and the backend holder built on that session.
struct DevServerSignIn {
    std::unique_ptr<tamber::SecureKeyValueStore> store;
    std::unique_ptr<tamber::TamberAuthApiController> auth;
    std::unique_ptr<ParloBackendBloc> backend;
};

// Empty parts and a warning when the Secret Service or the sign-up fails.
inline DevServerSignIn signInAtDevServer(devserver::DevServer& server) {
    DevServerSignIn result;
    result.store = std::make_unique<tamber::SecureKeyValueStore>(
        QStringLiteral("parlo_test_") + QUuid::createUuid().toString(QUuid::Id128));
    result.auth = std::make_unique<tamber::TamberAuthApiController>(
        QUrl(server.baseUrl() + QStringLiteral("/auth")), *result.store);
    if (!tamber::testing::waitUntil(
            result.auth->sessionSubject(), [](const auto& state) { return state.has_value(); },
            std::chrono::seconds(10))) {
        qWarning("the stored session was never read (Secret Service missing?)");
        return {};
    }
    const QString email = QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("@x.de");
    const auto response = tamber::testing::waitFor(result.auth->api().v1UserSignUpEmailPost(
        {QStringLiteral("Ann"), email, QStringLiteral("correct horse")}));
    if (!response.body) {
        qWarning("sign-up at the devserver failed");
        return {};
    }
    tamber::testing::waitFor(result.auth->setSession(
        {response.body->sessionId, response.body->token, response.body->expiresAt}));
    result.backend =
        tamber::testing::waitFor(ParloBackendBloc::create(*result.auth, QUrl(server.baseUrl())));
    return result;
}

}  // namespace parlo::testing
