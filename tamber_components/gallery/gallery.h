#pragma once

#include "tamber_components/theme.h"

#include <QLocale>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace tamber::gallery {

// The names of the gallery's screens, in order.
QStringList screenNames();

// A top-level window showing one screen in a theme and language. Call show() on it; modal
// screens open their modal once shown (finishScreen).
std::unique_ptr<QWidget> buildScreen(const QString& name, Brightness brightness,
                                     const QLocale& locale);
void finishScreen(const QString& name, QWidget* screen);

}  // namespace tamber::gallery
