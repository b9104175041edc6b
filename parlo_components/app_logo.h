#pragma once

#include <QPixmap>
#include <QString>

namespace parlo {

// The application logo as shipped with the application.
inline const QString kAppLogoPath =
    QStringLiteral(":/packages/parlo_components/assets/logo/logo.png");

// The logo as a circular image of `diameter` logical pixels.
QPixmap appLogoPixmap(int diameter, qreal devicePixelRatio = 2.0);

}  // namespace parlo
