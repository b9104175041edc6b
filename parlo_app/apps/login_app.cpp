#include "parlo_app/apps/login_app.h"

#include "parlo_app/pages/signed_out_pages.h"

namespace parlo {

LoginApp::LoginApp(LoginCore& core, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginApp"));
    auto* pages = new SignedOutPages;
    app_ = hostApp(this, core.blocDefiners(), pages);
    pages->start();
}

}  // namespace parlo
