// A small plug-in for the host's own tests: answers calls, streams events from a worker thread,
// and reports its destruction through an exported counter.
#include "platform_channels/c_boundary.h"
#include "platform_channels/event_channel.h"
#include "platform_channels/method_channel.h"
#include "platform_channels/plugin_registrar.h"

#include <stdexcept>
#include <thread>

using namespace platform_channels;

namespace {

int g_destroyed = 0;

class EchoPlugin : public Plugin {
public:
    std::unique_ptr<EventSink> sink;
    std::thread worker;

    ~EchoPlugin() override {
        if (worker.joinable()) {
            worker.join();
        }
        ++g_destroyed;
    }
};

}  // namespace

PC_PLUGIN_EXPORT int EchoPluginDestroyedCount() {
    return g_destroyed;
}

PC_PLUGIN_EXPORT void EchoPluginRegisterWithRegistrar(PcRegistrar* handle) {
    auto* registrar = PluginRegistrarManager::GetInstance().GetRegistrar(handle);
    MethodChannel methods(registrar->messenger(), "echo");
    EventChannel events(registrar->messenger(), "echo/events");
    auto plugin = std::make_unique<EchoPlugin>();
    auto* self = plugin.get();
    methods.SetMethodCallHandler(
        [self](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            if (call.method_name() == "echo") {
                result->Success(call.arguments());
            } else if (call.method_name() == "fail") {
                result->Error("BAD_ARGS", "Missing text", EncodableValue(false));
            } else if (call.method_name() == "throw") {
                throw std::runtime_error("boom");
            } else if (call.method_name() == "burst") {
                // Events from another thread, while the main thread goes on.
                const int count = *call.arguments().Get<int32_t>();
                if (self->worker.joinable()) {
                    self->worker.join();
                }
                self->worker = std::thread([self, count] {
                    for (int i = 0; i < count; ++i) {
                        self->sink->Success(EncodableValue(int32_t{i}));
                    }
                });
                result->Success();
            } else {
                result->NotImplemented();
            }
        });
    events.SetStreamHandler(
        StreamHandler{[self](const EncodableValue&,
                             std::unique_ptr<EventSink> sink) -> std::optional<StreamHandlerError> {
                          // An event sent while the listen is handled arrives before its answer.
                          sink->Success(EncodableValue("first"));
                          self->sink = std::move(sink);
                          return std::nullopt;
                      },
                      [self](const EncodableValue&) -> std::optional<StreamHandlerError> {
                          if (self->worker.joinable()) {
                              self->worker.join();
                          }
                          self->sink.reset();
                          return std::nullopt;
                      }});
    registrar->AddPlugin(std::move(plugin));
}

// Registration that fails half-way, as a plug-in whose set-up throws would.
PC_PLUGIN_EXPORT void ThrowingPluginRegisterWithRegistrar(PcRegistrar* handle) {
    GuardCBoundary("Registering the throwing plug-in failed", [handle] {
        auto* registrar = PluginRegistrarManager::GetInstance().GetRegistrar(handle);
        MethodChannel methods(registrar->messenger(), "throwing");
        methods.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
            result->Success();
        });
        throw std::runtime_error("set-up failed");
    });
}
