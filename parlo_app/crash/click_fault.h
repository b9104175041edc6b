#pragma once

#include <QObject>

namespace parlo {

// For the end-to-end tests of the error zone: every click on a widget throws from its
// handler. main() installs it only in debug builds, and only when $PARLO_TEST_THROW_ON_CLICK
// is set.
class ClickFault : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace parlo
