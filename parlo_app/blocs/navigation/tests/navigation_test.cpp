#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "tamber_utils/storage/shared_preferences_key_value_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QStandardPaths>
#include <QTest>
#include <QUuid>

using namespace parlo;

class NavigationTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<tamber::SharedPreferencesKeyValueStore> store_;
    std::unique_ptr<AppSettingsBloc> settings_;
    QList<QSize> sizes_;

    void setHomePageType(HomePageType type) {
        tamber::testing::waitFor(settings_->updateAppSettingsBuilder(
            [type](const AppSettings& s) { return s.copyWith({.homePageType = type}); }));
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("ParloTests"));
        QCoreApplication::setApplicationName(QStringLiteral("parlo_navigation_test"));
    }

    void init() {
        store_ = std::make_unique<tamber::SharedPreferencesKeyValueStore>(
            QUuid::createUuid().toString());
        settings_ = std::make_unique<AppSettingsBloc>(*store_);
        sizes_.clear();
    }

    void historyAndGoBack() {
        NavigationBloc bloc(*settings_, [this](QSize size) { sizes_.append(size); });
        QCOMPARE(bloc.state().value(), NavigationState::home);
        bloc.goBack();  // empty history: stays home
        QCOMPARE(bloc.state().value(), NavigationState::home);

        bloc.changeState(NavigationState::history);
        bloc.changeState(NavigationState::recordingDetails);
        bloc.changeState(NavigationState::settings, false);
        QCOMPARE(bloc.history(), (QList<NavigationState>{NavigationState::history,
                                                         NavigationState::recordingDetails}));
        bloc.goBack();
        QCOMPARE(bloc.state().value(), NavigationState::history);
        bloc.goBack();  // the only page left in the history: home
        QCOMPARE(bloc.state().value(), NavigationState::home);
        QVERIFY(bloc.history().isEmpty());
    }

    void smallHomePageResizesOnlyWhileHomeIsShown() {
        setHomePageType(HomePageType::small);
        NavigationBloc bloc(*settings_, [this](QSize size) { sizes_.append(size); });
        QCOMPARE(sizes_, QList<QSize>{QSize(320, 120)});
        bloc.changeState(NavigationState::settings);
        QCOMPARE(sizes_.last(), QSize(450, 600));

        sizes_.clear();
        setHomePageType(HomePageType::expanded);
        QTRY_COMPARE(bloc.homePageType(), HomePageType::expanded);
        QCOMPARE(sizes_.last(), QSize(450, 600));  // still the settings page

        setHomePageType(HomePageType::small);
        QTRY_COMPARE(bloc.homePageType(), HomePageType::small);
        bloc.goBack();
        QCOMPARE(sizes_.last(), QSize(320, 120));
    }

    void loginNavigationPublishesWithoutHistory() {
        LoginNavigationBloc bloc;
        QCOMPARE(bloc.state().value(), LoginState::overview);
        bloc.changeState(LoginState::signUpEmail);
        QCOMPARE(bloc.state().value(), LoginState::signUpEmail);
    }
};

QTEST_MAIN(NavigationTest)
#include "navigation_test.moc"
