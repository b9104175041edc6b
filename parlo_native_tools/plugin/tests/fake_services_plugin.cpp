// The native tools protocol over in-memory services and insertion routines, loaded through the
// host like the real library. Exports a log of what the services were asked to do and a way to
// make them send events.
#include "parlo_native_tools/plugin/common/parlo_native_tools_plugin.h"

#include <map>
#include <string>

using namespace parlo_native_tools;

namespace {

std::string g_log;
std::map<int32_t, os::KeyEventCallback> g_keys;

void Log(const std::string& line) {
    g_log += line + "\n";
}

std::string Ids(uint16_t vendor_id, uint16_t product_id) {
    return std::to_string(vendor_id) + ":" + std::to_string(product_id);
}

class FakeKeyboard : public os::KeyboardHook {
public:
    void Register(int32_t key_code, os::KeyEventCallback callback) override {
        Log("register " + std::to_string(key_code));
        g_keys[key_code] = std::move(callback);
    }
    void Clear() override {
        Log("clear");
        g_keys.clear();
    }
    bool installed() const override { return !g_keys.empty(); }
};

class FakeInputListener : public os::HidInputListener {
public:
    void Start(uint16_t v, uint16_t p, os::HidElementCallback) override {
        name_ = "input " + Ids(v, p);
        Log("start " + name_);
    }
    void Stop() override { Log("stop " + name_); }

private:
    std::string name_;
};

class FakeReportListener : public os::HidReportListener {
public:
    bool Start(uint16_t v, uint16_t p, os::HidReportCallback) override {
        name_ = "report " + Ids(v, p);
        Log("start " + name_);
        return true;
    }
    void Stop() override { Log("stop " + name_); }

private:
    std::string name_;
};

class FakeWatcher : public os::HidDeviceWatcher {
public:
    void Start(os::HidDeviceListCallback callback) override {
        Log("watch");
        callback({{2321, 3100}});
    }
    void Stop() override { Log("unwatch"); }
};

class FakeHid : public os::HidService {
public:
    std::vector<os::HidDeviceEntry> EnumerateHidDevices() override {
        return {{2321, 3100}, {2321, 3100}};
    }
    bool HidDeviceIsPresent(uint16_t v, uint16_t p) override {
        Log("connected " + Ids(v, p));
        return v == 2321 && p == 3100;
    }
    bool SendHidOutputReport(uint16_t v, uint16_t p, const std::vector<uint8_t>& report) override {
        std::string line = "send " + Ids(v, p);
        for (auto b : report) {
            line += " " + std::to_string(b);
        }
        Log(line);
        return true;
    }
    std::unique_ptr<os::HidInputListener> CreateInputListener() override {
        return std::make_unique<FakeInputListener>();
    }
    std::unique_ptr<os::HidReportListener> CreateReportListener() override {
        return std::make_unique<FakeReportListener>();
    }
    std::unique_ptr<os::HidDeviceWatcher> CreateDeviceWatcher() override {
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

PC_PLUGIN_EXPORT void FakeServicesKey(int32_t key_code, bool down) {
    if (const auto it = g_keys.find(key_code); it != g_keys.end()) {
        it->second(key_code, down ? os::KeyStatus::down : os::KeyStatus::up);
    }
}

PC_PLUGIN_EXPORT void ParloNativeToolsPluginCApiRegisterWithRegistrar(PcRegistrar* registrar) {
    PlatformServices services;
    services.keyboard = std::make_unique<FakeKeyboard>();
    services.hid = std::make_unique<FakeHid>();
    quillpost::InsertionRoutines routines;
    routines.type_text = [](const quillpost::WideString& text, const quillpost::InsertionOutcome&) {
        Log("type " + std::to_string(text.size()));
        return true;
    };
    routines.paste_via_clipboard = [](const quillpost::WideString& text,
                                      const quillpost::InsertionOutcome&) {
        Log("paste " + std::to_string(text.size()));
        return true;
    };
    ParloNativeToolsPlugin::RegisterWithRegistrar(
        platform_channels::PluginRegistrarManager::GetInstance().GetRegistrar(registrar),
        std::move(services), std::move(routines));
}
