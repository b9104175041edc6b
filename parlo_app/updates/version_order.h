#pragma once

#include <QStringView>

namespace parlo {

// Orders version texts the way people read them: dot-separated parts compare numerically
// ("1.10" after "1.9"), a missing part counts as 0 ("1.2" equals "1.2.0"), and a text part
// after the numbers ("1.0-beta") comes before the plain release. Negative, 0 or positive.
int compareVersions(QStringView left, QStringView right);

}  // namespace parlo
