#include "parlo_app/apps/login_app.h"

#include "parlo_app/apps/fade_in.h"
#include "parlo_app/pages/signed_out_pages.h"

#include <QVBoxLayout>

namespace parlo {

LoginApp::LoginApp(LoginCore& core, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginApp"));
    auto* pages = new SignedOutPages;
    app_ = new ParloApp(pages);
    auto* providers = new tamber::MultiBlocProvider(core.blocDefiners(), app_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(providers);
    app_->followSettings();
    pages->start();
    fadeIn(app_);
}

}  // namespace parlo
