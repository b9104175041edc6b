#pragma once

#include "parlo_app/widgets/desktop_container.h"

#include <vector>

namespace parlo {

// The frame of the e-mail pages wired to the signed-out navigation: back and the header's
// name lead to the overview, the gear to the settings. The body is centred and padded.
LoginDesktopContainer* loginPageFrame(const QString& title, const std::vector<QWidget*>& content,
                                      QWidget* parent);

}  // namespace parlo
