#pragma once

#include "parlo_app/blocs/account/feedback_bloc.h"

#include <QCoroTask>
#include <QWidget>

namespace parlo {

class ParloBackendBloc;

// Category, rating and text of a feedback, sent to the backend. Each page starts a new form.
// After an accepted send the page asks to be closed; after a failed one it stays with the
// form as typed, so that nothing is lost. Build it inside the signed-in app's providers.
class FeedbackPage : public QWidget {
    Q_OBJECT
public:
    FeedbackPage(ParloBackendBloc& backend, QWidget* parent);
    FeedbackBloc& bloc() const { return *bloc_; }

Q_SIGNALS:
    void closeRequested();

private:
    QCoro::Task<> send();
    FeedbackBloc* bloc_;
};

}  // namespace parlo
