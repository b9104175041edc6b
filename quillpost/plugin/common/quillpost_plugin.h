#pragma once

#include "platform_channels/method_channel.h"
#include "platform_channels/plugin_registrar.h"
#include "quillpost/plugin/common/insertion_thread.h"
#include "quillpost/plugin/common/text_insertion.h"

#include <functional>
#include <memory>

namespace quillpost {

using InsertionRoutine = std::function<bool(const WideString&, const InsertionOutcome&)>;

// Which routines the plug-in inserts with; the platform's by default.
struct InsertionRoutines {
    InsertionRoutine type_text = TypeText;
    InsertionRoutine paste_via_clipboard = PasteViaClipboard;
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
    InsertionThread insertions_;
};

// Reads the "text" argument of an insertion method, answering the argument error itself when it
// is missing. Shared with the native tools plug-in.
const std::string* TextArgumentOrError(const platform_channels::EncodableValue& arguments,
                                       platform_channels::MethodResult& result);

// Runs `routine` on `thread` and answers `result` with whether the text arrived, as soon as the
// routine knows; with an error when the routine throws or the thread ends before it ran.
// Shared with the native tools plug-in.
void InsertOnThread(InsertionThread& thread, InsertionRoutine routine, WideString text,
                    std::unique_ptr<platform_channels::MethodResult> result);

}  // namespace quillpost
