#include "platform_channels/c_boundary.h"
#include "quillpost/plugin/common/quillpost_plugin.h"

PC_PLUGIN_EXPORT void QuillpostPluginCApiRegisterWithRegistrar(PcRegistrar* registrar) {
    platform_channels::GuardCBoundary("Registering the quillpost plug-in failed", [registrar] {
        quillpost::QuillpostPlugin::RegisterWithRegistrar(
            platform_channels::PluginRegistrarManager::GetInstance().GetRegistrar(registrar));
    });
}
