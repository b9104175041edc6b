// Stands in for the native window host: on "press" it calls the given method on the updater's
// menu channel, as the host's menu would.
#include "platform_channels/c_boundary.h"
#include "platform_channels/method_channel.h"
#include "platform_channels/plugin_registrar.h"
#include "platform_channels/standard_codec.h"

using namespace platform_channels;

PC_PLUGIN_EXPORT void MenuHostPluginRegisterWithRegistrar(PcRegistrar* handle) {
    auto* registrar = PluginRegistrarManager::GetInstance().GetRegistrar(handle);
    BinaryMessenger* messenger = registrar->messenger();
    MethodChannel control(messenger, "menu_host_test");
    control.SetMethodCallHandler(
        [messenger](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            const std::string* method = call.arguments().Get<std::string>();
            if (call.method_name() != "press" || !method) {
                result->NotImplemented();
                return;
            }
            const std::vector<uint8_t> message = EncodeMethodCall(MethodCall(*method));
            messenger->Send("parlo/updater_menu", message.data(), message.size(), nullptr);
            result->Success();
        });
}
