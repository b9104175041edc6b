#include "parlo_native_tools/plugin/common/parlo_native_tools_plugin.h"

PC_PLUGIN_EXPORT void ParloNativeToolsPluginCApiRegisterWithRegistrar(PcRegistrar* registrar) {
    parlo_native_tools::ParloNativeToolsPlugin::RegisterWithRegistrar(
        platform_channels::PluginRegistrarManager::GetInstance().GetRegistrar(registrar),
        parlo_native_tools::CreatePlatformServices(), quillpost::InsertionRoutines());
}
