#pragma once

class QWidget;

namespace parlo {

// The documents and pages reached from the settings; each is pushed over the window and
// returns with its back control. The first two are also offered on the sign-in screens.
void openToSPage(QWidget* context);
void openPrivacyPolicyPage(QWidget* context);
void openImprintPage(QWidget* context);
void openAboutPage(QWidget* context);
void openLicensesPage(QWidget* context);
void openAdvancedSettingsPage(QWidget* context);

}  // namespace parlo
