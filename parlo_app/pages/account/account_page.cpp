#include "parlo_app/pages/account/account_page.h"

#include "parlo_app/blocs/account/user_bloc.h"
#include "parlo_app/pages/account/session_expiry_text.h"
#include "parlo_app/widgets/authenticated_desktop_container.h"
#include "tamber_auth/login/tamber_auth_bloc.h"
#include "tamber_components/localizations.h"
#include "tamber_components/misc.h"
#include "tamber_components/page.h"
#include "tamber_components/tiles.h"
#include "tamber_components/toasts.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/reactive/observe.h"

#include <QDebug>
#include <QVBoxLayout>

#include <chrono>

namespace parlo {

namespace {

// A section body that shows a progress indicator until its values are known, then a card of
// (label, value) rows.
class ValuesCard : public QWidget {
public:
    explicit ValuesCard(QWidget* parent = nullptr) : QWidget(parent) {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
    }

    void show(const std::optional<std::vector<std::pair<QString, QString>>>& rows) {
        while (QLayoutItem* item = layout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (!rows) {
            layout_->addWidget(new tamber::ProgressSpinner(this), 0, Qt::AlignHCenter);
            return;
        }
        QList<tamber::Tile*> tiles;
        for (std::size_t i = 0; i < rows->size(); ++i) {
            const auto& [label, value] = (*rows)[i];
            const auto position = rows->size() == 1       ? tamber::TilePosition::single
                                  : i == 0                ? tamber::TilePosition::first
                                  : i + 1 == rows->size() ? tamber::TilePosition::last
                                                          : tamber::TilePosition::middle;
            tiles.append(new tamber::Tile(
                {.title = label, .subtitle = value, .tappable = false, .position = position}));
        }
        layout_->addWidget(new tamber::TileCard(tiles, this));
    }

private:
    QVBoxLayout* layout_;
};

// Success and failure are both told; a failure is expected when offline and goes to the log,
// not to the error handler.
QCoro::Task<> refreshAccount(QPointer<UserBloc> user) {
    if (!user) {
        co_return;
    }
    try {
        co_await user->refreshData();
        tamber::ToastBuilder::showAutoCloseToast(QStringLiteral("Account Daten aktualisiert"),
                                                 std::nullopt, tamber::ToastType::success,
                                                 std::chrono::seconds(1));
    } catch (const std::exception& error) {
        qDebug() << "Refreshing the account data failed:" << error.what();
        tamber::ToastBuilder::showAutoCloseToast(
            QStringLiteral("Account Daten konnten nicht aktualisiert werden"),
            QStringLiteral("Bitte versuchen Sie es später erneut."), tamber::ToastType::error);
    }
}

}  // namespace

AccountPage::AccountPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("accountPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    UserBloc& userBloc = UserBloc::of(parent);
    tamber::TamberAuthBloc& auth = tamber::TamberAuthBloc::of(parent);

    auto* refresh = new tamber::PageHeaderSymbolAction(
        QStringLiteral("refresh"), tamber::ComponentsLocalizations::of(parent).refresh());
    refresh->setObjectName(QStringLiteral("accountRefresh"));
    QPointer<UserBloc> user(&userBloc);
    connect(refresh, &tamber::SimpleTappable::tapped, this, [user] {
        tamber::unawaited(refreshAccount(user), QStringLiteral("refreshing the account"));
    });

    auto* details = new ValuesCard;
    details->setObjectName(QStringLiteral("accountDetails"));
    tamber::observe(details, userBloc.user(), [details](const std::optional<AuthUser>& value) {
        if (!value) {
            details->show(std::nullopt);
            return;
        }
        details->show(std::vector<std::pair<QString, QString>>{
            {QStringLiteral("Name"), value->name}, {QStringLiteral("E-Mail"), value->email}});
    });

    auto* session = new ValuesCard;
    session->setObjectName(QStringLiteral("accountSession"));
    tamber::observe(
        session, auth.apiController().sessionSubject(),
        [session](const tamber::AuthSessionState& state) {
            if (!state || !state->value) {
                session->show(std::nullopt);
                return;
            }
            session->show(std::vector<std::pair<QString, QString>>{
                {QStringLiteral("ID"), state->value->id},
                {QStringLiteral("Gültig bis"), sessionExpiryText(state->value->expiresAt)}});
        });

    auto* signOut = new tamber::Button({.label = QStringLiteral("Abmelden"),
                                        .icon = QStringLiteral("logout"),
                                        .type = tamber::ButtonType::outline});
    signOut->setObjectName(QStringLiteral("accountSignOut"));
    QPointer<tamber::TamberAuthLoginController> login(&auth.loginController());
    connect(signOut, &QAbstractButton::clicked, this, [login] {
        if (login) {
            tamber::unawaited(login->signOut(), QStringLiteral("signing out"));
        }
    });

    auto* column = new tamber::SliverColumn(
        {new tamber::SectionHeader(QStringLiteral("Details")), details, new tamber::SliverGap(8),
         new tamber::SectionHeader(QStringLiteral("Aktuelle Session")), session,
         new tamber::SliverGap(16), signOut},
        8);
    layout->addWidget(new AuthenticatedDesktopContainer(
        {.title = QStringLiteral("Account"),
         .actions = {refresh},
         .state = NavigationState::account,
         .body = {new tamber::SliverGap(16), new tamber::LimitedContainer(column, 800, 16),
                  new tamber::SliverGap(24)}},
        this));
}

}  // namespace parlo
