#include "parlo_app/apps/parlo_app_view.h"

#include "parlo_app/apps/fade_in.h"
#include "parlo_app/widgets/desktop_window_utils.h"
#include "parlo_app/widgets/settings_translucent_container.h"
#include "parlo_db/settings/app_settings_builder.h"
#include "tamber_components/drag_scrolling.h"
#include "tamber_utils/async/unawaited.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVBoxLayout>

namespace parlo {

tamber::Brightness brightnessFor(const std::optional<AppSettings>& settings) {
    switch (settings ? settings->themeMode() : AppThemeMode::system) {
    case AppThemeMode::light:
        return tamber::Brightness::light;
    case AppThemeMode::dark:
        return tamber::Brightness::dark;
    case AppThemeMode::system:
        break;
    }
    return platformBrightness();
}

QLocale localeFor(const std::optional<AppSettings>& settings) {
    const QLocale platform = QLocale::system();
    return settings ? toLocale(settings->locale(), platform) : platform;
}

void useQtTranslations(const QLocale& locale) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    static constexpr auto kName = "parlo_qt_translations";
    auto* translator = app->findChild<QTranslator*>(QLatin1String(kName));
    if (translator && translator->property("localeName").toString() == locale.name()) {
        return;
    }
    delete translator;
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) {
        return;  // Qt's own texts are English already
    }
    auto replacement = std::make_unique<QTranslator>(app);
    replacement->setObjectName(QLatin1String(kName));
    replacement->setProperty("localeName", locale.name());
    if (replacement->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(replacement.release());
    }
}

ParloApp::ParloApp(QWidget* home, QWidget* parent) : QWidget(parent), home_(home) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (home_) {
        layout->addWidget(home_);
    }
    tamber::enableDragScrolling(this);
}

void ParloApp::setAppearance(tamber::Brightness brightness, const QLocale& locale) {
    brightness_ = brightness;
    if (this->locale() != locale) {
        setLocale(locale);
    }
    useQtTranslations(locale);
    tamber::applyTheme(this, brightness);
    tamber::unawaited(DesktopWindowUtils::setBrightness(brightness),
                      QStringLiteral("following the theme with the window frame"));
    update();
}

void ParloApp::followSettings() {
    AppSettingsBuilder::observe(this, [this](const std::optional<AppSettings>& settings) {
        setAppearance(brightnessFor(settings), localeFor(settings));
    });
}

ParloApp* hostApp(QWidget* host, const QList<tamber::AnyBlocDefiner>& blocs, QWidget* pages) {
    auto* app = new ParloApp(pages);
    auto* providers = new tamber::MultiBlocProvider(blocs, app, host);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(providers);
    app->followSettings();
    fadeIn(app);
    return app;
}

}  // namespace parlo
