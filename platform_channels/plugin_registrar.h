#pragma once

#include "platform_channels/binary_messenger.h"
#include "platform_channels/plugin_api.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace platform_channels {

// Base of every plug-in object; the registrar owns and destroys it.
class Plugin {
public:
    virtual ~Plugin() = default;
};

// The messenger of a registrar handle, over the host's C function table.
class RegistrarMessenger : public BinaryMessenger {
public:
    explicit RegistrarMessenger(PcRegistrar* registrar) : registrar_(registrar) {}
    ~RegistrarMessenger() override;

    void Send(const std::string& channel, const uint8_t* message, size_t message_size,
              BinaryReply reply = nullptr) const override;
    void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

private:
    PcRegistrar* registrar_;
    // Each handler is kept with its registrar so the C callback can answer through it.
    std::map<std::string, std::unique_ptr<std::pair<PcRegistrar*, BinaryMessageHandler>>> handlers_;
};

// The plug-in side's wrapper of a registrar handle: its messenger and the plug-ins it owns.
class PluginRegistrar {
public:
    explicit PluginRegistrar(PcRegistrar* registrar);
    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    BinaryMessenger* messenger() { return messenger_.get(); }
    void AddPlugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

private:
    std::unique_ptr<RegistrarMessenger> messenger_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

// The process-wide table of registrar wrappers, one per handle, created on first use. The
// host's destruction of a registrar deletes its wrapper and with it the plug-ins it owns.
class PluginRegistrarManager {
public:
    static PluginRegistrarManager& GetInstance();

    PluginRegistrar* GetRegistrar(PcRegistrar* registrar);

private:
    static void OnRegistrarDestroyed(PcRegistrar* registrar);
    static void Release(PcRegistrar* registrar);

    std::mutex mutex_;
    std::map<PcRegistrar*, std::unique_ptr<PluginRegistrar>> registrars_;
};

}  // namespace platform_channels
