/*
 * Registers the plug-in's method and event channels and answers them: a platform version query,
 * text insertion, a global key listener, and HID device listing, output reports, element events,
 * raw reports and connection events. HID listeners sit in maps keyed by "vendor:product" (plus
 * ":report" for raw reports), each beside the sink it sends to, and the rule shared by every path
 * is that a listener is stopped before its sink is released. Keyboard and HID channels get
 * handlers only when PlatformServices holds those services. The registrar takes ownership of the
 * plug-in, and each handler reaches it through a raw pointer.
 */
#include "parlo_native_tools/plugin/common/parlo_native_tools_plugin.h"

#include "platform_channels/event_channel.h"

using namespace platform_channels;

namespace parlo_native_tools {

namespace {

// The details value sent with every BAD_ARGS error of HandleHidCall.
const EncodableValue kFalse(false);

// Error returned from listen and cancel handlers; its third field, the details, is left empty.
StreamHandlerError BadArgs(const char* message) {
    return StreamHandlerError{"BAD_ARGS", message, std::nullopt};
}

// Each id is cut to its low 16 bits before printing, so 0x12345 and 0x2345 give the same key; e.g.
// ids 9025 and 67 give "9025:67".
std::string DeviceKey(int32_t vendor_id, int32_t product_id) {
    return std::to_string(vendor_id & 0xffff) + ":" + std::to_string(product_id & 0xffff);
}

// The vendor and product ids of a listen or cancel, or the error to answer.
struct DeviceArgs {
    int32_t vendor_id = 0;
    int32_t product_id = 0;
    std::optional<StreamHandlerError> error;
};

// Requires a map holding int32 vendorId and productId; a key that is present but not an int32 gets
// the same "Missing" error as an absent one. On error both ids stay 0.
DeviceArgs ParseDeviceArgs(const EncodableValue& args) {
    DeviceArgs out;
    if (!args.Get<EncodableMap>()) {
        out.error = BadArgs("Missing args");
        return out;
    }
    const auto* vendor = FindKey(args, "vendorId");
    const auto* product = FindKey(args, "productId");
    const auto* v = vendor ? vendor->Get<int32_t>() : nullptr;
    const auto* p = product ? product->Get<int32_t>() : nullptr;
    if (!v || !p) {
        out.error = BadArgs("Missing vendorId/productId");
        return out;
    }
    out.vendor_id = *v;
    out.product_id = *p;
    return out;
}

// The event values sent to the application.
EncodableValue KeyEventValue(int32_t key_code, os::KeyStatus status) {
    return EncodableMap{{EncodableValue("keyCode"), EncodableValue(key_code)},
                        {EncodableValue("status"), EncodableValue(os::KeyStatusText(status))}};
}

EncodableValue ElementEventValue(const os::HidElementEvent& event) {
    return EncodableMap{
        {EncodableValue("timestamp"), EncodableValue(int64_t{event.timestamp})},
        {EncodableValue("usage"), EncodableValue(event.usage)},
        {EncodableValue("usagePage"), EncodableValue(event.usage_page)},
        {EncodableValue("value"), EncodableValue(event.value)},
        {EncodableValue("elementType"), EncodableValue("input")},
        {EncodableValue("logicalMinimum"), EncodableValue(event.logical_minimum)},
        {EncodableValue("logicalMaximum"), EncodableValue(event.logical_maximum)},
        {EncodableValue("physicalMinimum"), EncodableValue(event.physical_minimum)},
        {EncodableValue("physicalMaximum"), EncodableValue(event.physical_maximum)},
        {EncodableValue("reportSize"), EncodableValue(event.report_size)},
        {EncodableValue("reportCount"), EncodableValue(event.report_count)},
        {EncodableValue("isRelative"), EncodableValue(event.is_relative)},
        {EncodableValue("isWrapping"), EncodableValue(event.is_wrapping)},
        {EncodableValue("isLinear"), EncodableValue(event.is_linear)},
    };
}

// Stops every listener before the sinks they send to are released.
template <typename Listener>
void StopAll(std::map<std::string, std::unique_ptr<Listener>>& listeners,
             std::map<std::string, std::unique_ptr<EventSink>>& sinks) {
    for (auto& [key, listener] : listeners) {
        listener->Stop();
    }
    // Listeners are destroyed before the sinks because their callbacks hold raw pointers to those
    // sinks.
    listeners.clear();
    sinks.clear();
}

EncodableValue ReportEventValue(const uint8_t* data, size_t size) {
    EncodableList bytes;
    bytes.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        bytes.emplace_back(int32_t{data[i]});
    }
    return EncodableMap{{EncodableValue("data"), EncodableValue(std::move(bytes))}};
}

// The answer of "listDevices" and every connection event.
EncodableValue DeviceListValue(const std::vector<os::HidDeviceEntry>& devices) {
    EncodableList list;
    for (const auto& device : devices) {
        list.emplace_back(EncodableMap{
            {EncodableValue("vendorId"), EncodableValue(int32_t{device.vendor_id})},
            {EncodableValue("productId"), EncodableValue(int32_t{device.product_id})}});
    }
    return list;
}

}  // namespace

void ParloNativeToolsPlugin::RegisterWithRegistrar(PluginRegistrar* registrar,
                                                   PlatformServices services,
                                                   quillpost::InsertionRoutines routines) {
    BinaryMessenger* messenger = registrar->messenger();
    // Both flags are read before services is moved into the plug-in; after the move the local's
    // pointers are null.
    const bool keyboard = services.keyboard != nullptr;
    const bool hid = services.hid != nullptr;
    MethodChannel main(messenger, "parlo_native_tools");
    MethodChannel autopaste(messenger, "parlo_native_tools/autopaste");
    EventChannel keyboard_events(messenger, "parlo_native_tools/keyboard_listener_event");
    MethodChannel keyboard_methods(messenger, "parlo_native_tools/keyboard_listener_method");
    EventChannel hid_events(messenger, "parlo_native_tools/usb_hid_event");
    EventChannel hid_reports(messenger, "parlo_native_tools/usb_hid_report");
    EventChannel hid_connection(messenger, "parlo_native_tools/usb_hid_connection");
    MethodChannel hid_methods(messenger, "parlo_native_tools/usb_hid_method");

    auto plugin =
        std::make_unique<ParloNativeToolsPlugin>(std::move(services), std::move(routines));
    // Every handler below captures this raw pointer; the unique_ptr is handed to the registrar
    // only at the end, once all handlers are set.
    auto* self = plugin.get();

    main.SetMethodCallHandler([self](const MethodCall& call, std::unique_ptr<MethodResult> r) {
        self->HandleMainCall(call, std::move(r));
    });
    autopaste.SetMethodCallHandler([self](const MethodCall& call, std::unique_ptr<MethodResult> r) {
        self->HandleAutoPasteCall(call, std::move(r));
    });
    // Keyboard and HID channels exist only where the platform provides their services.
    if (keyboard) {
        keyboard_methods.SetMethodCallHandler(
            [self](const MethodCall& call, std::unique_ptr<MethodResult> r) {
                self->HandleKeyboardCall(call, std::move(r));
            });
    }
    if (hid) {
        hid_methods.SetMethodCallHandler(
            [self](const MethodCall& call, std::unique_ptr<MethodResult> r) {
                self->HandleHidCall(call, std::move(r));
            });
    }
    if (keyboard) {
        keyboard_events.SetStreamHandler(
            StreamHandler{[self](const EncodableValue& args, std::unique_ptr<EventSink> sink) {
                              return self->ListenKeyboard(args, std::move(sink));
                          },
                          [self](const EncodableValue&) { return self->CancelKeyboard(); }});
    }
    if (hid) {
        hid_events.SetStreamHandler(StreamHandler{
            [self](const EncodableValue& args, std::unique_ptr<EventSink> sink) {
                return self->ListenHidInput(args, std::move(sink));
            },
            [self](const EncodableValue& args) { return self->CancelHidInput(args); }});
        hid_reports.SetStreamHandler(StreamHandler{
            [self](const EncodableValue& args, std::unique_ptr<EventSink> sink) {
                return self->ListenHidReport(args, std::move(sink));
            },
            [self](const EncodableValue& args) { return self->CancelHidReport(args); }});
        hid_connection.SetStreamHandler(
            StreamHandler{[self](const EncodableValue&, std::unique_ptr<EventSink> sink) {
                              return self->ListenConnection(std::move(sink));
                          },
                          [self](const EncodableValue&) { return self->CancelConnection(); }});
    }
    registrar->AddPlugin(std::move(plugin));
}

ParloNativeToolsPlugin::ParloNativeToolsPlugin(PlatformServices services,
                                               quillpost::InsertionRoutines routines)
    : services_(std::move(services)), routines_(std::move(routines)) {}

// Order matters: connection watcher, report listeners, input listeners, then the keyboard hook,
// each stopped before its own sink goes.
ParloNativeToolsPlugin::~ParloNativeToolsPlugin() {
    // Every listener stops before the sink it sends to is released.
    CancelConnection();
    StopAll(reportListeners_, reportSinks_);
    StopAll(inputListeners_, inputSinks_);
    if (services_.keyboard) {
        services_.keyboard->Clear();
    }
    keyboardSink_.reset();
}

void ParloNativeToolsPlugin::HandleMainCall(const MethodCall& call,
                                            std::unique_ptr<MethodResult> result) {
    if (call.method_name() == "getPlatformVersion") {
        result->Success(EncodableValue(PlatformVersionText()));
        return;
    }
    result->NotImplemented();
}

void ParloNativeToolsPlugin::HandleAutoPasteCall(const MethodCall& call,
                                                 std::unique_ptr<MethodResult> result) {
    if (call.method_name() != "autoPasteText") {
        result->NotImplemented();
        return;
    }
    // When no text comes back, the handler returns without touching result again.
    const std::string* text = quillpost::TextArgumentOrError(call.arguments(), *result);
    if (!text) {
        return;
    }
    const auto* via_clipboard = FindKey(call.arguments(), "via_clipboard");
    // Pasting is chosen only when via_clipboard is present, holds a bool and that bool is true;
    // absent, false or non-bool values type the text instead, e.g. "via_clipboard": "yes" types.
    const bool paste = via_clipboard && via_clipboard->Get<bool>() && *via_clipboard->Get<bool>();
    // The result is moved into the insertion, so it is answered there and not in this handler.
    quillpost::InsertOnThread(insertions_,
                              paste ? routines_.paste_via_clipboard : routines_.type_text,
                              quillpost::Utf8ToWide(*text), std::move(result));
}

void ParloNativeToolsPlugin::HandleKeyboardCall(const MethodCall& call,
                                                std::unique_ptr<MethodResult> result) {
    if (call.method_name() == "clearHotkeyListeners") {
        // Same path as cancelling the keyboard event channel: the hook drops every key, then the
        // sink is released.
        ClearKeyboard();
        result->Success();
        return;
    }
    result->NotImplemented();
}

void ParloNativeToolsPlugin::HandleHidCall(const MethodCall& call,
                                           std::unique_ptr<MethodResult> result) {
    const auto& method = call.method_name();
    const auto& args = call.arguments();
    if (method == "listDevices") {
        // One entry per open HID interface, so a device may appear more than once in the list.
        result->Success(DeviceListValue(services_.hid->EnumerateHidDevices()));
    } else if (method == "isDeviceConnected") {
        if (!args.Get<EncodableMap>()) {
            result->Error("BAD_ARGS", "Missing args", kFalse);
            return;
        }
        const auto* vendor = FindKey(args, "vendorId");
        const auto* product = FindKey(args, "productId");
        if (!vendor || !product) {
            result->Error("BAD_ARGS", "Missing vendorId/productId", kFalse);
            return;
        }
        // Unlike ParseDeviceArgs, a present key of the wrong type gets its own message here.
        if (!vendor->Get<int32_t>() || !product->Get<int32_t>()) {
            result->Error("BAD_ARGS", "vendorId/productId must be integers", kFalse);
            return;
        }
        // static_cast to uint16_t keeps the low 16 bits, e.g. vendorId 65537 becomes 1.
        result->Success(EncodableValue(
            services_.hid->HidDeviceIsPresent(static_cast<uint16_t>(*vendor->Get<int32_t>()),
                                              static_cast<uint16_t>(*product->Get<int32_t>()))));
    } else if (method == "sendData") {
        if (!args.Get<EncodableMap>()) {
            result->Error("BAD_ARGS", "Missing args", kFalse);
            return;
        }
        const auto* vendor = FindKey(args, "vendorId");
        const auto* product = FindKey(args, "productId");
        const auto* data = FindKey(args, "data");
        if (!vendor || !product || !data) {
            result->Error("BAD_ARGS", "Missing vendorId/productId/data", kFalse);
            return;
        }
        // data may arrive as a byte buffer, copied as it is, or as a list of integers; anything
        // else is refused below.
        const auto* bytes = data->Get<std::vector<uint8_t>>();
        const auto* list = data->Get<EncodableList>();
        if (!vendor->Get<int32_t>() || !product->Get<int32_t>() || (!bytes && !list)) {
            result->Error("BAD_ARGS", "Invalid argument types", kFalse);
            return;
        }
        std::vector<uint8_t> report;
        if (bytes) {
            report = *bytes;
        } else {
            for (const auto& element : *list) {
                // Non-integer elements are skipped and each integer keeps only its low byte; e.g.
                // [1, 257, -1, "x"] becomes the bytes 1, 1, 255.
                if (const auto* value = element.Get<int32_t>()) {
                    report.push_back(static_cast<uint8_t>(*value & 0xff));
                }
            }
        }
        // Answers with the service's bool; the report, report id first, goes to the first
        // interface of the device that opens for writing.
        result->Success(EncodableValue(services_.hid->SendHidOutputReport(
            static_cast<uint16_t>(*vendor->Get<int32_t>()),
            static_cast<uint16_t>(*product->Get<int32_t>()), report)));
    } else {
        result->NotImplemented();
    }
}

// Registers each int32 in keyCodes with a callback holding the raw sink pointer; non-integer codes
// are skipped, and an empty list registers nothing yet still keeps the sink.
std::optional<StreamHandlerError> ParloNativeToolsPlugin::ListenKeyboard(
    const EncodableValue& args, std::unique_ptr<EventSink> sink) {
    if (!args.Get<EncodableMap>()) {
        return BadArgs("Missing args");
    }
    const auto* codes = FindKey(args, "keyCodes");
    const auto* list = codes ? codes->Get<EncodableList>() : nullptr;
    if (!list) {
        return BadArgs("Missing keyCodes");
    }
    for (const auto& element : *list) {
        if (const auto* code = element.Get<int32_t>()) {
            services_.keyboard->Register(
                *code, [target = sink.get()](int32_t key_code, os::KeyStatus status) {
                    target->Success(KeyEventValue(key_code, status));
                });
        }
    }
    // Stored only after the loop because each callback captured sink.get(), which the move would
    // otherwise empty first.
    keyboardSink_ = std::move(sink);
    return std::nullopt;
}

std::optional<StreamHandlerError> ParloNativeToolsPlugin::CancelKeyboard() {
    ClearKeyboard();
    return std::nullopt;
}

// Shared by the method call, the stream cancel and the destructor; Clear runs first so no key
// callback still uses the sink when it is reset.
void ParloNativeToolsPlugin::ClearKeyboard() {
    if (services_.keyboard) {
        services_.keyboard->Clear();
    }
    keyboardSink_.reset();
}

std::optional<StreamHandlerError> ParloNativeToolsPlugin::ListenHidInput(
    const EncodableValue& args, std::unique_ptr<EventSink> sink) {
    const auto device = ParseDeviceArgs(args);
    if (device.error) {
        return device.error;
    }
    // E.g. vendorId 9025 and productId 67 give "9025:67"; a second listen for that device lands on
    // the same map slots.
    const auto key = DeviceKey(device.vendor_id, device.product_id);
    auto listener = services_.hid->CreateInputListener();
    listener->Start(static_cast<uint16_t>(device.vendor_id),
                    static_cast<uint16_t>(device.product_id),
                    [target = sink.get()](const os::HidElementEvent& event) {
                        target->Success(ElementEventValue(event));
                    });
    // The old listener of this key must stop here, because the assignments below destroy it and
    // then its sink.
    if (auto old = inputListeners_.find(key); old != inputListeners_.end()) {
        old->second->Stop();
    }
    inputListeners_[key] = std::move(listener);
    inputSinks_[key] = std::move(sink);
    return std::nullopt;
}

// The channel stops listening whatever the cancel's arguments, and a listen while listening
// cancels without any: every device's listener of the channel stops, or it would run on with
// nothing left that could stop it. The arguments are still checked for the answer.
std::optional<StreamHandlerError> ParloNativeToolsPlugin::CancelHidInput(
    const EncodableValue& args) {
    // Runs before the argument check, so even a cancel with bad arguments leaves no input listener
    // running.
    StopAll(inputListeners_, inputSinks_);
    return ParseDeviceArgs(args).error;
}

std::optional<StreamHandlerError> ParloNativeToolsPlugin::ListenHidReport(
    const EncodableValue& args, std::unique_ptr<EventSink> sink) {
    const auto device = ParseDeviceArgs(args);
    if (device.error) {
        return device.error;
    }
    // E.g. "9025:67:report"; the suffix keeps raw-report keys distinct from element-listener keys
    // of the same device.
    const auto key = DeviceKey(device.vendor_id, device.product_id) + ":report";
    auto listener = services_.hid->CreateReportListener();
    // Runs on the reader thread; the sink's messenger may be used from any thread.
    listener->Start(static_cast<uint16_t>(device.vendor_id),
                    static_cast<uint16_t>(device.product_id),
                    [target = sink.get()](const uint8_t* data, size_t size) {
                        target->Success(ReportEventValue(data, size));
                    });
    // Same rule as for input listeners: the old reader stops before its listener and sink are
    // replaced below.
    if (auto old = reportListeners_.find(key); old != reportListeners_.end()) {
        old->second->Stop();
    }
    reportListeners_[key] = std::move(listener);
    reportSinks_[key] = std::move(sink);
    return std::nullopt;
}

std::optional<StreamHandlerError> ParloNativeToolsPlugin::CancelHidReport(
    const EncodableValue& args) {
    // As with CancelHidInput, every report listener stops whatever the arguments, and only then
    // are they checked for the answer.
    StopAll(reportListeners_, reportSinks_);
    return ParseDeviceArgs(args).error;
}

std::optional<StreamHandlerError> ParloNativeToolsPlugin::ListenConnection(
    std::unique_ptr<EventSink> sink) {
    // The watcher is created on the first listen and kept; later listens start the same watcher
    // again with the new sink.
    if (!watcher_) {
        watcher_ = services_.hid->CreateDeviceWatcher();
    }
    watcher_->Start([target = sink.get()](const std::vector<os::HidDeviceEntry>& devices) {
        target->Success(DeviceListValue(devices));
    });
    // Stored after Start because the callback captured sink.get() before this move.
    connectionSink_ = std::move(sink);
    return std::nullopt;
}

std::optional<StreamHandlerError> ParloNativeToolsPlugin::CancelConnection() {
    // The watcher object is kept after Stop so the next listen reuses it; the sink is released
    // only once Stop has returned.
    if (watcher_) {
        watcher_->Stop();
    }
    connectionSink_.reset();
    return std::nullopt;
}

}  // namespace parlo_native_tools
