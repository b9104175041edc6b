#pragma once

#include <QWidget>

namespace parlo {

// The documents the sign-up page links to.
enum class LegalDocument { termsOfUse, privacyPolicy };

// Account creation with name, e-mail and password. The typed texts, the error and the
// password's visibility live in the SignUpEmailBloc and outlast the page.
class SignUpEmailPage : public QWidget {
    Q_OBJECT
public:
    explicit SignUpEmailPage(QWidget* parent);

Q_SIGNALS:
    // A link of the legal note was clicked; the receiver shows the document's page.
    void legalDocumentRequested(parlo::LegalDocument document);
};

}  // namespace parlo
