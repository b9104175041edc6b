#include "parlo_app/loader/app_loader.h"

#include "tamber_utils/async/uncaught_error.h"
#include "tamber_utils/async/unawaited.h"

#include <QDebug>
#include <QResizeEvent>

namespace parlo {

AppLoader::AppLoader(AppCore& core, Options options, QWidget* parent)
    : QWidget(parent), core_(core), options_(std::move(options)) {
    showView();
    // The subject replays its latest value, so a session read before this point still arrives.
    sessionSubscription_ = core_.auth().apiController().sessionSubject().listen(
        [this](const tamber::AuthSessionState& state) { onSession(state); });
}

AppLoader::~AppLoader() {
    sessionSubscription_.cancel();
    // Views first: they observe the holders of the cores.
    delete view_;
    authenticatedCore_.reset();
    loginCore_.reset();
}

void AppLoader::onSession(const tamber::AuthSessionState& state) {
    const bool signedInOrBuilding = phase_ == Phase::authenticated || building_;
    if (!state) {
        // Not known yet: a sign-in is storing its session. While signed in this can only be a
        // late single sign-on, which must not disturb the running app.
        if (!signedInOrBuilding) {
            enterLoading();
        }
        return;
    }
    if (!state->value) {
        if (building_) {
            // Signed out before the signed-in app was ready: its core is dropped when done.
            ++signInGeneration_;
            building_ = false;
        }
        if (phase_ != Phase::login) {
            enterLogin();
        }
        return;
    }
    if (signedInOrBuilding) {
        // A renewed session, or a second sign-in: the running core and its history stay.
        return;
    }
    tamber::unawaited(enterAuthenticated(), QStringLiteral("building the signed-in app"));
}

void AppLoader::enterLoading() {
    if (phase_ == Phase::loading) {
        return;
    }
    delete view_;
    authenticatedCore_.reset();
    loginCore_.reset();
    setPhase(Phase::loading);
}

void AppLoader::enterLogin() {
    delete view_;
    authenticatedCore_.reset();
    loginCore_.reset();
    loginCore_ = buildLoginCore(core_);
    setPhase(Phase::login);
    if (options_.resizeForLogin) {
        options_.resizeForLogin();
    }
}

QCoro::Task<> AppLoader::enterAuthenticated() {
    QPointer self(this);
    building_ = true;
    const quint64 generation = signInGeneration_;
    std::unique_ptr<AuthenticatedCore> built;
    try {
        built = co_await options_.buildAuthenticatedCore(core_);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self) {
            co_return;
        }
        if (generation == signInGeneration_) {
            building_ = false;
        }
        tamber::reportUncaughtError(error, QStringLiteral("building the signed-in app"));
        failureMessage_ = tamber::describeError(error);
        if (phase_ == Phase::loading) {
            showView();
        }
        Q_EMIT authenticatedCoreFailed(failureMessage_);
        co_return;
    }
    if (!self || generation != signInGeneration_) {
        // Signed out meanwhile (or the loader is gone): this core never goes on screen.
        co_return;
    }
    building_ = false;
    delete view_;
    loginCore_.reset();
    authenticatedCore_ = std::move(built);
    setPhase(Phase::authenticated);
}

void AppLoader::setPhase(Phase phase) {
    phase_ = phase;
    failureMessage_.clear();
    showView();
    Q_EMIT phaseChanged(phase);
}

void AppLoader::showView() {
    delete view_;
    if (!options_.buildView) {
        return;
    }
    view_ = options_.buildView(*this);
    if (view_) {
        view_->setParent(this);
        view_->setGeometry(rect());
        view_->show();
    }
}

void AppLoader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (view_) {
        view_->setGeometry(rect());
    }
}

}  // namespace parlo
