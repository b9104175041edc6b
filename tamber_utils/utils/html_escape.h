#pragma once

#include <QString>

namespace tamber {

// Text made safe to place in HTML content or a quoted attribute: & < > " ' are escaped.
QString escapeHtml(const QString& text);

}  // namespace tamber
