#pragma once

#include "parlo_native_tools/plugin/common/services.h"
#include "platform_channels/event_channel.h"
#include "platform_channels/method_channel.h"
#include "platform_channels/plugin_registrar.h"
#include "quillpost/plugin/common/quillpost_plugin.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace parlo_native_tools {

using platform_channels::EncodableValue;
using platform_channels::EventSink;
using platform_channels::StreamHandlerError;

// Owns every listener and sink of the native tools channels.
class ParloNativeToolsPlugin : public platform_channels::Plugin {
public:
    static void RegisterWithRegistrar(platform_channels::PluginRegistrar* registrar,
                                      PlatformServices services,
                                      quillpost::InsertionRoutines routines);

    ParloNativeToolsPlugin(PlatformServices services, quillpost::InsertionRoutines routines);
    ~ParloNativeToolsPlugin() override;

    void HandleMainCall(const platform_channels::MethodCall& call,
                        std::unique_ptr<platform_channels::MethodResult> result);
    void HandleAutoPasteCall(const platform_channels::MethodCall& call,
                             std::unique_ptr<platform_channels::MethodResult> result);
    void HandleKeyboardCall(const platform_channels::MethodCall& call,
                            std::unique_ptr<platform_channels::MethodResult> result);
    void HandleHidCall(const platform_channels::MethodCall& call,
                       std::unique_ptr<platform_channels::MethodResult> result);

    std::optional<StreamHandlerError> ListenKeyboard(const EncodableValue& args,
                                                     std::unique_ptr<EventSink> sink);
    std::optional<StreamHandlerError> CancelKeyboard();
    std::optional<StreamHandlerError> ListenHidInput(const EncodableValue& args,
                                                     std::unique_ptr<EventSink> sink);
    std::optional<StreamHandlerError> CancelHidInput(const EncodableValue& args);
    std::optional<StreamHandlerError> ListenHidReport(const EncodableValue& args,
                                                      std::unique_ptr<EventSink> sink);
    std::optional<StreamHandlerError> CancelHidReport(const EncodableValue& args);
    std::optional<StreamHandlerError> ListenConnection(std::unique_ptr<EventSink> sink);
    std::optional<StreamHandlerError> CancelConnection();

private:
    void ClearKeyboard();

    // Kept in this order; destruction follows the reverse of start-up needs (see destructor).
    PlatformServices services_;
    quillpost::InsertionRoutines routines_;
    std::unique_ptr<EventSink> keyboardSink_;
    std::map<std::string, std::unique_ptr<os::HidInputListener>> inputListeners_;
    std::map<std::string, std::unique_ptr<EventSink>> inputSinks_;
    std::map<std::string, std::unique_ptr<os::HidReportListener>> reportListeners_;
    std::map<std::string, std::unique_ptr<EventSink>> reportSinks_;
    std::unique_ptr<os::HidDeviceWatcher> watcher_;
    std::unique_ptr<EventSink> connectionSink_;
    // Last, so that it stops first: a running insertion still answers through the messenger.
    quillpost::InsertionThread insertions_;
};

}  // namespace parlo_native_tools
