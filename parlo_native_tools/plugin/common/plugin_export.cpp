#include "parlo_native_tools/plugin/common/parlo_native_tools_plugin.h"
#include "platform_channels/c_boundary.h"

PC_PLUGIN_EXPORT void ParloNativeToolsPluginCApiRegisterWithRegistrar(PcRegistrar* registrar) {
    platform_channels::GuardCBoundary("Registering the native tools plug-in failed", [registrar] {
        parlo_native_tools::ParloNativeToolsPlugin::RegisterWithRegistrar(
            platform_channels::PluginRegistrarManager::GetInstance().GetRegistrar(registrar),
            parlo_native_tools::CreatePlatformServices(), quillpost::InsertionRoutines());
    });
}
