#pragma once

#include "tamber_utils/bloc/bloc_provider.h"
#include "tamber_utils/reactive/data_subject.h"

#include <optional>

namespace parlo {

// What the operating system allows the app (input monitoring, accessibility). Windows and X11
// need no grant for global keys or typing, so neither result is ever filled on them.
struct WindowsPermissionResult {
    bool operator==(const WindowsPermissionResult&) const = default;
};
struct MacosPermissionResult {
    bool inputMonitoring = false;
    bool accessibility = false;
    bool operator==(const MacosPermissionResult&) const = default;
};

class PermissionBloc : public tamber::BlocBase {
    Q_OBJECT
public:
    using BlocBase::BlocBase;

    static PermissionBloc& of(const QWidget* context) {
        return tamber::BlocProvider<PermissionBloc>::of(context);
    }

    const tamber::DataSubject<std::optional<WindowsPermissionResult>>& windowsResult() const {
        return windowsResult_;
    }
    const tamber::DataSubject<std::optional<MacosPermissionResult>>& macosResult() const {
        return macosResult_;
    }

private:
    tamber::DataSubject<std::optional<WindowsPermissionResult>> windowsResult_{std::nullopt};
    tamber::DataSubject<std::optional<MacosPermissionResult>> macosResult_{std::nullopt};
};

}  // namespace parlo
