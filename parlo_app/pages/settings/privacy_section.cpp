/*
 * Builds the privacy section: a header and a TrainingConsentTile, which switches between a spinner
 * and a switch tile as the user's backend settings arrive. Toggling the switch calls change, which
 * sends the new value to the UserBloc through ToastRunner, so the outcome is shown as a toast for
 * kToastDuration.
 */
#include "parlo_app/pages/settings/privacy_section.h"

#include "parlo_app/blocs/account/user_bloc.h"
#include "parlo_app/pages/settings/settings_section.h"
#include "tamber_components/misc.h"
#include "tamber_components/page.h"
#include "tamber_components/toast_runner.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/reactive/observe.h"

#include <QVBoxLayout>

#include <chrono>

namespace parlo {

namespace {
constexpr std::chrono::seconds kToastDuration{1};
}  // namespace

TrainingConsentTile::TrainingConsentTile(QWidget* parent)
    : QWidget(parent), user_(UserBloc::of(parent)) {
    setObjectName(QStringLiteral("trainingConsent"));
    auto* stack = new QStackedLayout(this);
    auto* progress = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progress);
    progressLayout->setContentsMargins(0, 12, 0, 12);
    auto* spinner = new tamber::ProgressSpinner(progress);
    spinner->setObjectName(QStringLiteral("trainingConsentProgress"));
    progressLayout->addWidget(spinner, 0, Qt::AlignCenter);
    tile_ = new tamber::SwitchTile(
        {.title = QStringLiteral("Automatische Nutzung für Qualitätsverbesserung"),
         .subtitle = QStringLiteral("Anonyme Sprachaufnahmen werden zur Optimierung verwendet. "
                                    "Kann jederzeit deaktiviert werden.")},
        this);
    tile_->setObjectName(QStringLiteral("trainingConsentTile"));
    stack->addWidget(progress);
    stack->addWidget(tile_);
    // Each emission picks the page: no settings shows the spinner, while a value updates the
    // switch first and then shows it.
    tamber::observe(this, user_.userSettings(),
                    [this, stack, progress](const std::optional<UserSettings>& settings) {
                        if (!settings) {
                            stack->setCurrentWidget(progress);
                            return;
                        }
                        tile_->control()->setValue(settings->useRecordingsForTraining);
                        stack->setCurrentWidget(tile_);
                    });
    connect(tile_, &tamber::SwitchTile::toggled, this, [this](bool value) {
        tamber::unawaited(change(value), QStringLiteral("changing the training consent"));
    });
}

QCoro::Task<> TrainingConsentTile::change(bool value) {
    // The guarded pointer lets the action notice a bloc destroyed while the toast runner waited,
    // and fail with AccountDataError instead of using it.
    QPointer<UserBloc> user(&user_);
    const auto action = [user, value]() -> QCoro::Task<> {
        if (!user) {
            throw AccountDataError("signed out");
        }
        return user->setUseRecordingsForTraining(value);
    };
    co_await tamber::ToastRunner::runFunctionWithToast(action, kToastDuration);
}

QWidget* privacySection(QWidget* parent) {
    // The tile is built with the caller's parent so its constructor can find the UserBloc from
    // there, and only afterwards moved into the section.
    auto* consent = new TrainingConsentTile(parent);
    // The section's card holds one tile; the progress indicator stands in for it until the
    // backend settings are known.
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("privacySection"));
    section->setProperty("sectionTitle", QStringLiteral("Datenschutz"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new tamber::SectionHeader(QStringLiteral("Datenschutz"), section));
    consent->setParent(section);
    layout->addWidget(consent);
    return section;
}

}  // namespace parlo
