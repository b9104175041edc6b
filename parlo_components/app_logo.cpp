#include "parlo_components/app_logo.h"

#include <QPainter>
#include <QPainterPath>

namespace parlo {

QPixmap appLogoPixmap(int diameter, qreal devicePixelRatio) {
    const int physical = qRound(diameter * devicePixelRatio);
    QPixmap result(physical, physical);
    result.fill(Qt::transparent);
    const QPixmap source(kAppLogoPath);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, physical, physical));
    painter.setClipPath(circle);
    painter.drawPixmap(QRect(0, 0, physical, physical), source);
    painter.end();
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

}  // namespace parlo
