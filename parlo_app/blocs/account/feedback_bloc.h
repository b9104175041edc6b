#pragma once

#include "parlo_server/gateway/parlo_backend_bloc.h"

#include "tamber_auth/forms/editable_text.h"
#include "tamber_utils/bloc/bloc_base.h"
#include "tamber_utils/bloc/bloc_provider.h"
#include "tamber_utils/reactive/data_subject.h"

#include <QCoroTask>
#include <QPointer>

namespace parlo {

enum class FeedbackCategory { bug, general, featureRequest };

// The name the backend receives.
QString feedbackCategoryName(FeedbackCategory category);

// The feedback form: text, rating 1 to 5 and category, sent to the backend.
class FeedbackBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    explicit FeedbackBloc(ParloBackendBloc& backend, QObject* parent = nullptr);
    static FeedbackBloc& of(const QWidget* context) {
        return tamber::BlocProvider<FeedbackBloc>::of(context);
    }

    tamber::EditableText& text() { return text_; }
    tamber::DataSubject<bool>& sending() { return sending_; }
    tamber::DataSubject<int>& rating() { return rating_; }
    tamber::DataSubject<FeedbackCategory>& category() { return category_; }

    // Sends the form as it is and tells the user the outcome in a toast; never throws.
    // The form keeps its values. True when the backend accepted it.
    QCoro::Task<bool> submitFeedback();

private:
    QPointer<ParloBackendBloc> backend_;
    tamber::EditableText text_;
    tamber::DataSubject<bool> sending_{false};
    tamber::DataSubject<int> rating_{5};
    tamber::DataSubject<FeedbackCategory> category_{FeedbackCategory::general};
};

}  // namespace parlo
