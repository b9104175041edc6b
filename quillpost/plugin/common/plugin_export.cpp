#include "quillpost/plugin/common/quillpost_plugin.h"

PC_PLUGIN_EXPORT void QuillpostPluginCApiRegisterWithRegistrar(PcRegistrar* registrar) {
    quillpost::QuillpostPlugin::RegisterWithRegistrar(
        platform_channels::PluginRegistrarManager::GetInstance().GetRegistrar(registrar));
}
