/*
 * Builds the first page of the login flow: a header with a settings button, a scrolling column
 * with logo, heading and introduction, and an action area fixed below it. The app settings decide
 * which actions appear. The sign-in choices are shown only once stored settings have loaded and
 * record the terms as accepted; until then the area asks for acceptance. The buttons only change
 * the login state, start single sign-on or update settings, and the page reacts through its
 * settings observer.
 */
#include "parlo_app/pages/login/login_overview_page.h"

#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/widgets/desktop_header.h"
#include "parlo_components/app_logo.h"
#include "parlo_db/settings/app_settings_bloc.h"
#include "tamber_auth/login/tamber_auth_bloc.h"
#include "tamber_components/buttons.h"
#include "tamber_components/misc.h"
#include "tamber_components/page.h"
#include "tamber_components/theme.h"
#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/reactive/observe.h"

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace parlo {

namespace {

// The paragraphs are joined with newlines for one plain, word-wrapped label.
QString introduction() {
    return QStringLiteral(
               "Parlo ist eine auf künstlicher Intelligenz basierende Spracherkennungssoftware, "
               "die Ihre gesprochenen Diktate automatisch in Text umwandelt und Sie bei "
               "Dokumentationsaufgaben unterstützen soll.") +
           QStringLiteral("\n\n") +
           QStringLiteral(
               "Das zugrundeliegende KI-Modell wird im eigenen Rechenzentrum des Korvel "
               "betrieben.") +
           QStringLiteral("\n") + QString(30, QLatin1Char(' ')) + QStringLiteral("\n") +
           QStringLiteral(
               "Um die Spracherkennung weiter zu verbessern und die Qualität der Ergebnisse zu "
               "steigern, haben Sie die Möglichkeit, einzelne Diktate zur freiwilligen Korrektur "
               "und Modelloptimierung einzureichen. ") +
           QStringLiteral("\n") +
           QStringLiteral(
               "Die Einreichung zur Korrektur ist vollständig freiwillig und standardmäßig "
               "deaktiviert.");
}

class Logo : public QWidget {
public:
    explicit Logo(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    // Paints the app logo at its fixed 48 px size.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The logo is always requested at a pixel ratio of at least 2, whatever the screen
        // reports.
        painter.drawPixmap(0, 0, appLogoPixmap(48, std::max<qreal>(2.0, devicePixelRatioF())));
    }
};

// A press of the button starts a sign-on in the browser; a receiver that cannot listen only
// means that this attempt does not begin.
QCoro::Task<> startSingleSignOn(QPointer<tamber::TamberAuthBloc> auth) {
    // The QPointer is checked before starting, so a press after the auth bloc is gone does
    // nothing.
    if (!auth) {
        co_return;
    }
    try {
        co_await tamber::signInWithSSO(*auth);
    } catch (const std::exception& error) {
        // Failures are only logged, and the button stays available for another attempt.
        qDebug() << "The single sign-on could not start:" << error.what();
    }
}

}  // namespace

LoginOverviewPage::LoginOverviewPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginOverviewPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The blocs are looked up from parent. The lambdas capture the references, so the blocs must
    // outlive this page.
    LoginNavigationBloc& navigation = LoginNavigationBloc::of(parent);
    auto* header = new DesktopHeader({.settings = true}, this);
    connect(header, &DesktopHeader::settingsRequested, this,
            [&navigation] { navigation.changeState(LoginState::settings); });
    layout->addWidget(header);

    // The column has no parent here; the LimitedContainer and then the scroll area take it over.
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 24, 0, 16);
    columnLayout->setSpacing(12);
    columnLayout->addWidget(new Logo(column), 0, Qt::AlignHCenter);
    auto* heading = tamber::plainTextLabel(QStringLiteral("Willkommen bei Parlo"), column);
    heading->setObjectName(QStringLiteral("loginOverviewHeading"));
    heading->setFont(tamber::uiFont(18, QFont::Bold));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    columnLayout->addWidget(heading);
    auto* intro = tamber::plainTextLabel(introduction(), column);
    intro->setObjectName(QStringLiteral("loginOverviewIntroduction"));
    intro->setFont(tamber::uiFont(12));
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    columnLayout->addWidget(intro);
    columnLayout->addStretch(1);

    auto* scroll = new QScrollArea(this);
    tamber::styleScrollArea(scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The 800 and 16 match the values used for the action area below, so the column and the
    // buttons line up.
    auto* content = new tamber::LimitedContainer(column, 800, 16);
    scroll->setWidget(content);
    // The window's background shows through, as below the scrolling part.
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    // The actions sit outside the scroll area, so they stay visible while the introduction
    // scrolls.
    auto* actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("loginOverviewActions"));
    actions_ = new QVBoxLayout(actions);
    actions_->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(new tamber::LimitedContainer(actions, 800, 16, this));

    AppSettingsBloc& settings = AppSettingsBloc::of(parent);
    // Fires when either the settings or the loaded flag changes. Missing settings, or settings not
    // yet loaded, count as terms not accepted, so the acceptance block shows first.
    tamber::observeBoth(this, settings.settings(), settings.storedSettingsLoaded(),
                        [this](const std::optional<AppSettings>& value, bool loaded) {
                            showActions(loaded && value && value->acceptedAppTerms());
                        });
}

void LoginOverviewPage::showActions(bool termsAccepted) {
    // Skips the rebuild when the choice is unchanged, so other settings updates do not recreate
    // the buttons. shown_ lets the first call build even when termsAccepted equals the initial
    // termsAcceptedShown_.
    if (shown_ && termsAccepted == termsAcceptedShown_) {
        return;
    }
    shown_ = true;
    termsAcceptedShown_ = termsAccepted;
    // Deleting the old block also deletes its buttons, and with them their connections.
    while (QLayoutItem* item = actions_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Each block is created without a parent; addWidget reparents it into the actions widget.
    actions_->addWidget(termsAccepted ? signInBlock() : acceptanceBlock());
}

QWidget* LoginOverviewPage::acceptanceBlock() {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("termsAcceptance"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, kBottomGap);
    // Double spacing separates the explanation from the accept button.
    layout->setSpacing(kRowSpacing * 2);
    auto* text = tamber::plainTextLabel(
        QStringLiteral("Wenn Sie mit der Nutzung von Parlo unter den beschriebenen Bedingungen "
                       "einverstanden sind, klicken Sie bitte auf „Akzeptieren“."),
        block);
    text->setFont(tamber::uiFont(12));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* accept = new tamber::Button({.label = QStringLiteral("Akzeptieren"),
                                       .icon = QStringLiteral("check"),
                                       .type = tamber::ButtonType::primary},
                                      block);
    accept->setObjectName(QStringLiteral("acceptTerms"));
    AppSettingsBloc& settings = AppSettingsBloc::of(this);
    // The click only writes acceptedAppTerms; the observer in the constructor then swaps in the
    // sign-in block. settings is captured by reference, so the bloc must outlive the button.
    connect(accept, &QAbstractButton::clicked, this, [&settings] {
        tamber::unawaited(settings.updateAppSettingsBuilder([](const AppSettings& current) {
            return current.copyWith({.acceptedAppTerms = true});
        }),
                          QStringLiteral("accepting the terms"));
    });
    layout->addWidget(accept);
    return block;
}

QWidget* LoginOverviewPage::signInBlock() {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("signInChoices"));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, kBottomGap);
    layout->setSpacing(kRowSpacing);
    LoginNavigationBloc& navigation = LoginNavigationBloc::of(this);

    auto* sso = new tamber::Button({.label = QStringLiteral("Mit KORVEL-SSO anmelden"),
                                    .icon = QStringLiteral("person"),
                                    .type = tamber::ButtonType::secondary},
                                   block);
    sso->setObjectName(QStringLiteral("signInWithSso"));
    // Held as a QPointer, so the coroutine can see whether the bloc still exists when a press
    // arrives.
    QPointer<tamber::TamberAuthBloc> auth(&tamber::TamberAuthBloc::of(this));
    connect(sso, &QAbstractButton::clicked, this, [auth] {
        tamber::unawaited(startSingleSignOn(auth), QStringLiteral("single sign-on"));
    });
    layout->addWidget(sso);

    // A 1 px horizontal line in the palette's mid colour separates single sign-on from the e-mail
    // options.
    auto* divider = new QFrame(block);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    auto* email = new tamber::Button({.label = QStringLiteral("Mit Email anmelden"),
                                      .icon = QStringLiteral("mail"),
                                      .type = tamber::ButtonType::secondary},
                                     block);
    email->setObjectName(QStringLiteral("signInWithEmail"));
    // The e-mail and account-creation buttons only change the login state; the navigation bloc
    // decides which page follows.
    connect(email, &QAbstractButton::clicked, this,
            [&navigation] { navigation.changeState(LoginState::signInEmail); });
    layout->addWidget(email);

    auto* create = new tamber::Button({.label = QStringLiteral("Neues Konto erstellen"),
                                       .icon = QStringLiteral("add"),
                                       .type = tamber::ButtonType::primary},
                                      block);
    create->setObjectName(QStringLiteral("createAccount"));
    connect(create, &QAbstractButton::clicked, this,
            [&navigation] { navigation.changeState(LoginState::signUpEmail); });
    layout->addWidget(create);
    return block;
}

}  // namespace parlo
