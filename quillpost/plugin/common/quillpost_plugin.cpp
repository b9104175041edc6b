#include "quillpost/plugin/common/quillpost_plugin.h"

using namespace platform_channels;

namespace quillpost {

const std::string* TextArgumentOrError(const EncodableValue& arguments, MethodResult& result) {
    if (!arguments.Get<EncodableMap>()) {
        result.Error("BAD_ARGS", "Missing arguments", EncodableValue(false));
        return nullptr;
    }
    const EncodableValue* text = FindKey(arguments, "text");
    const auto* value = text ? text->Get<std::string>() : nullptr;
    if (!value) {
        result.Error("BAD_ARGS", "Missing text", EncodableValue(false));
        return nullptr;
    }
    return value;
}

void QuillpostPlugin::RegisterWithRegistrar(PluginRegistrar* registrar,
                                            InsertionRoutines routines) {
    MethodChannel channel(registrar->messenger(), "quillpost");
    auto plugin = std::make_unique<QuillpostPlugin>(std::move(routines));
    channel.SetMethodCallHandler(
        [self = plugin.get()](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            self->HandleMethodCall(call, std::move(result));
        });
    registrar->AddPlugin(std::move(plugin));
}

void QuillpostPlugin::HandleMethodCall(const MethodCall& call,
                                       std::unique_ptr<MethodResult> result) {
    const auto& method = call.method_name();
    const bool typing = method == "pasteIntoCursor";
    if (!typing && method != "pasteIntoCursorViaClipboard") {
        result->NotImplemented();
        return;
    }
    const std::string* text = TextArgumentOrError(call.arguments(), *result);
    if (!text) {
        return;
    }
    const WideString units = Utf8ToWide(*text);
    const bool inserted =
        typing ? routines_.type_text(units) : routines_.paste_via_clipboard(units);
    result->Success(EncodableValue(inserted));
}

}  // namespace quillpost
