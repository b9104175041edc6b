#pragma once

#include "platform_channels/method_channel.h"
#include "platform_channels/plugin_registrar.h"
#include "quillpost/plugin/common/text_insertion.h"

#include <functional>
#include <memory>

namespace quillpost {

// Which routines the plug-in inserts with; the platform's by default.
struct InsertionRoutines {
    std::function<bool(const WideString&)> type_text = TypeText;
    std::function<bool(const WideString&)> paste_via_clipboard = PasteViaClipboard;
};

// The stateless text-insertion plug-in behind the method channel "quillpost".
class QuillpostPlugin : public platform_channels::Plugin {
public:
    static void RegisterWithRegistrar(platform_channels::PluginRegistrar* registrar,
                                      InsertionRoutines routines = InsertionRoutines());

    explicit QuillpostPlugin(InsertionRoutines routines) : routines_(std::move(routines)) {}

    void HandleMethodCall(const platform_channels::MethodCall& call,
                          std::unique_ptr<platform_channels::MethodResult> result);

private:
    InsertionRoutines routines_;
};

// Reads the "text" argument of an insertion method, answering the argument error itself when it
// is missing. Shared with the native tools plug-in.
const std::string* TextArgumentOrError(const platform_channels::EncodableValue& arguments,
                                       platform_channels::MethodResult& result);

}  // namespace quillpost
