#pragma once

#include "tamber_components/misc.h"
#include "tamber_utils/bloc/bloc_provider.h"
#include "tamber_utils/reactive/data_subject.h"

#include <optional>

namespace parlo {

// The program's version and build number, and the way a page asks for an update check (the
// program routes the request to its updater).
class AppInfoBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    explicit AppInfoBloc(QObject* parent = nullptr);

    static AppInfoBloc& of(const QWidget* context) {
        return tamber::BlocProvider<AppInfoBloc>::of(context);
    }

    // The version fixed at build time.
    static tamber::PackageInfo buildPackageInfo();

    const tamber::DataSubject<std::optional<tamber::PackageInfo>>& packageInfo() const {
        return packageInfo_;
    }

    // A foreground check whose result the updater shows itself.
    void checkForUpdates() { Q_EMIT updateCheckRequested(); }

Q_SIGNALS:
    void updateCheckRequested();

private:
    tamber::DataSubject<std::optional<tamber::PackageInfo>> packageInfo_;
};

}  // namespace parlo
