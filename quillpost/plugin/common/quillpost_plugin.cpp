#include "quillpost/plugin/common/quillpost_plugin.h"

#include <exception>

using namespace platform_channels;

namespace quillpost {

namespace {

// The routine may report early and then return: the call is answered once.
class AnswerOnce {
public:
    explicit AnswerOnce(std::unique_ptr<MethodResult> result) : result_(std::move(result)) {}

    void Success(bool inserted) {
        if (auto result = std::move(result_)) {
            result->Success(EncodableValue(inserted));
        }
    }
    void Error(const std::string& code, const std::string& message) {
        if (auto result = std::move(result_)) {
            result->Error(code, message, EncodableValue(false));
        }
    }

private:
    std::unique_ptr<MethodResult> result_;
};

}  // namespace

void InsertOnThread(InsertionThread& thread, InsertionRoutine routine, WideString text,
                    std::unique_ptr<MethodResult> result) {
    auto answer = std::make_shared<AnswerOnce>(std::move(result));
    thread.Post([routine = std::move(routine), text = std::move(text), answer](bool run) {
        if (!run) {
            answer->Error("CANCELLED", "The plug-in stopped before inserting the text");
            return;
        }
        try {
            const bool inserted =
                routine(text, [&answer](bool arrived) { answer->Success(arrived); });
            answer->Success(inserted);
        } catch (const std::exception& error) {
            answer->Error("error", std::string("Inserting the text failed: ") + error.what());
        } catch (...) {
            answer->Error("error", "Inserting the text failed");
        }
    });
}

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
    InsertOnThread(insertions_, typing ? routines_.type_text : routines_.paste_via_clipboard,
                   Utf8ToWide(*text), std::move(result));
}

}  // namespace quillpost
