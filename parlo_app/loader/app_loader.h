#pragma once

#include "parlo_app/core/app_core.h"
#include "parlo_app/core/authenticated_core.h"
#include "parlo_app/core/login_core.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace parlo {

// Chooses the app on screen from the current sign-in: the loading app while it is not known,
// the signed-out app with a new LoginCore, or the signed-in app with a new AuthenticatedCore.
// A session that arrives while signed in (a renewal, a late single sign-on) changes nothing;
// only a sign-out leaves the signed-in app.
class AppLoader : public QWidget {
    Q_OBJECT
public:
    enum class Phase { loading, login, authenticated };
    Q_ENUM(Phase)

    using AuthenticatedCoreBuilder =
        std::function<QCoro::Task<std::unique_ptr<AuthenticatedCore>>(AppCore&)>;
    // Builds the view of the current phase (the loading, signed-out or signed-in app).
    using ViewBuilder = std::function<QWidget*(AppLoader&)>;

    struct Options {
        AuthenticatedCoreBuilder buildAuthenticatedCore = parlo::buildAuthenticatedCore;
        ViewBuilder buildView;
        // Sets the window to the signed-out app's size.
        std::function<void()> resizeForLogin;
    };

    AppLoader(AppCore& core, Options options, QWidget* parent = nullptr);
    ~AppLoader() override;

    Phase phase() const { return phase_; }
    bool isBuildingAuthenticatedCore() const { return building_; }
    AppCore& appCore() const { return core_; }
    LoginCore* loginCore() const { return loginCore_.get(); }
    AuthenticatedCore* authenticatedCore() const { return authenticatedCore_.get(); }
    QWidget* currentView() const { return view_; }
    // Why the signed-in app could not be built, while the loader still waits in its place.
    const QString& failureMessage() const { return failureMessage_; }

Q_SIGNALS:
    void phaseChanged(parlo::AppLoader::Phase phase);
    // Building the signed-in app failed; the text says why. The window stays usable.
    void authenticatedCoreFailed(const QString& message);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onSession(const tamber::AuthSessionState& state);
    void enterLoading();
    void enterLogin();
    QCoro::Task<> enterAuthenticated();
    void setPhase(Phase phase);
    void showView();

    AppCore& core_;
    Options options_;
    Phase phase_ = Phase::loading;
    bool building_ = false;
    // Bumped by every sign-out, so that a build that finishes afterwards is discarded.
    quint64 signInGeneration_ = 0;
    std::unique_ptr<LoginCore> loginCore_;
    std::unique_ptr<AuthenticatedCore> authenticatedCore_;
    QString failureMessage_;
    QPointer<QWidget> view_;
    tamber::Subscription sessionSubscription_;
};

}  // namespace parlo
