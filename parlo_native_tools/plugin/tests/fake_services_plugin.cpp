// The native tools protocol over in-memory services and insertion routines, loaded through the
// host like the real library. Exports a log of what the services were asked to do and a way to
// make them send events.
#include "parlo_native_tools/plugin/common/parlo_native_tools_plugin.h"

#include <mutex>
#include <string>

using namespace parlo_native_tools;
using platform_channels::EncodableList;
using platform_channels::EncodableMap;
using platform_channels::EncodableValue;
using platform_channels::EventSink;

namespace {

std::string g_log;
std::vector<std::pair<int32_t, EventSink*>> g_keys;
std::vector<std::pair<std::string, EventSink*>> g_reports;

void Log(const std::string& line) {
    g_log += line + "\n";
}

class FakeKeyboard : public KeyboardHook {
public:
    void Register(int32_t keyCode, EventSink* sink) override {
        Log("register " + std::to_string(keyCode));
        g_keys.emplace_back(keyCode, sink);
    }
    void ClearRegistrations() override {
        Log("clear");
        g_keys.clear();
    }
    void Remove() override { Log("remove"); }
};

class FakeListener : public HidListener {
public:
    FakeListener(std::string name, EventSink* sink) : name_(std::move(name)), sink_(sink) {
        Log("start " + name_);
        g_reports.emplace_back(name_, sink_);
    }
    void Stop() override {
        Log("stop " + name_);
        for (auto it = g_reports.begin(); it != g_reports.end(); ++it) {
            if (it->second == sink_) {
                g_reports.erase(it);
                break;
            }
        }
    }

private:
    std::string name_;
    EventSink* sink_;
};

class FakeWatcher : public HidDeviceWatcher {
public:
    void Start(EventSink* sink) override {
        Log("watch");
        sink->Success(EncodableValue(EncodableList{EncodableValue(
            EncodableMap{{EncodableValue("vendorId"), EncodableValue(int32_t{2321})},
                         {EncodableValue("productId"), EncodableValue(int32_t{3100})}})}));
    }
    void Stop() override { Log("unwatch"); }
};

class FakeHid : public HidService {
public:
    std::vector<HidDeviceId> ListDevices() override { return {{2321, 3100}, {2321, 3100}}; }
    bool IsDeviceConnected(uint16_t v, uint16_t p) override {
        Log("connected " + std::to_string(v) + ":" + std::to_string(p));
        return v == 2321 && p == 3100;
    }
    bool SendData(uint16_t v, uint16_t p, const std::vector<uint8_t>& report) override {
        std::string line = "send " + std::to_string(v) + ":" + std::to_string(p);
        for (auto b : report) {
            line += " " + std::to_string(b);
        }
        Log(line);
        return true;
    }
    std::unique_ptr<HidInputListener> StartInputListener(uint16_t v, uint16_t p,
                                                         EventSink* sink) override {
        return std::make_unique<FakeListener>(
            "input " + std::to_string(v) + ":" + std::to_string(p), sink);
    }
    std::unique_ptr<HidReportListener> StartReportListener(uint16_t v, uint16_t p,
                                                           EventSink* sink) override {
        return std::make_unique<FakeListener>(
            "report " + std::to_string(v) + ":" + std::to_string(p), sink);
    }
    std::unique_ptr<HidDeviceWatcher> CreateWatcher() override {
        return std::make_unique<FakeWatcher>();
    }
};

}  // namespace

PC_PLUGIN_EXPORT const char* FakeServicesTakeLog() {
    static std::string taken;
    taken = std::move(g_log);
    g_log.clear();
    return taken.c_str();
}

PC_PLUGIN_EXPORT void FakeServicesKey(int32_t keyCode, bool down) {
    for (const auto& [code, sink] : g_keys) {
        if (code == keyCode) {
            sink->Success(EncodableValue(
                EncodableMap{{EncodableValue("keyCode"), EncodableValue(keyCode)},
                             {EncodableValue("status"), EncodableValue(down ? "down" : "up")}}));
        }
    }
}

PC_PLUGIN_EXPORT void ParloNativeToolsPluginCApiRegisterWithRegistrar(PcRegistrar* registrar) {
    PlatformServices services;
    services.keyboard = std::make_unique<FakeKeyboard>();
    services.hid = std::make_unique<FakeHid>();
    quillpost::InsertionRoutines routines;
    routines.typeText = [](const quillpost::WideString& text) {
        Log("type " + std::to_string(text.size()));
        return true;
    };
    routines.pasteViaClipboard = [](const quillpost::WideString& text) {
        Log("paste " + std::to_string(text.size()));
        return true;
    };
    ParloNativeToolsPlugin::RegisterWithRegistrar(
        platform_channels::PluginRegistrarManager::GetInstance().GetRegistrar(registrar),
        std::move(services), std::move(routines));
}
