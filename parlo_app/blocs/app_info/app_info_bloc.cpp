/*
 * Fills the version holder once, at construction, from the build-time version and build number
 * macros; nothing here updates it later.
 */
#include "parlo_app/blocs/app_info/app_info_bloc.h"

#include "parlo_app/blocs/app_info/app_version.h"

namespace parlo {

AppInfoBloc::AppInfoBloc(QObject* parent)
    : BlocBase(parent), packageInfo_(std::optional(buildPackageInfo())) {}

tamber::PackageInfo AppInfoBloc::buildPackageInfo() {
    return tamber::PackageInfo{
        .version = QStringLiteral(PARLO_APP_VERSION),
        .buildNumber = QStringLiteral(PARLO_APP_BUILD_NUMBER),
    };
}

}  // namespace parlo
