#pragma once

#include <QApplication>

namespace parlo {

// The application whose event dispatch is the error zone: an exception that leaves an event
// handler goes to the uncaught-error handler (the crash reporter) instead of ending Parlo.
class ErrorZoneApplication : public QApplication {
    Q_OBJECT
public:
    ErrorZoneApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace parlo
