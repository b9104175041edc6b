#include "tamber_components/gallery/gallery.h"

#include <QApplication>

// Shows one gallery screen: components_gallery [screen] [light|dark] [de|en]
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tamber::initializeComponents();
    const QStringList args = app.arguments();
    const QString name = args.value(1, QStringLiteral("buttons"));
    const auto brightness = args.value(2) == QLatin1String("dark") ? tamber::Brightness::dark
                                                                   : tamber::Brightness::light;
    const QLocale locale(args.value(3) == QLatin1String("en") ? QLocale::English : QLocale::German);
    if (!tamber::gallery::screenNames().contains(name)) {
        qWarning().noquote() << "Unknown screen; one of:"
                             << tamber::gallery::screenNames().join(", ");
        return 2;
    }
    auto screen = tamber::gallery::buildScreen(name, brightness, locale);
    screen->show();
    tamber::gallery::finishScreen(name, screen.get());
    return app.exec();
}
