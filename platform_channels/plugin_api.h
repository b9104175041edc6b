#pragma once

// The C interface between the application (host) and a plug-in library. A plug-in receives a
// registrar handle whose function table is everything it may call on the host, so the library
// links against nothing of the application. All data passed across is copied by the receiver.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PcRegistrar PcRegistrar;
typedef struct PcResponseHandle PcResponseHandle;

// Receives the answer to a message sent with `send`; `reply` is empty for "not handled".
typedef void (*PcReplyCallback)(const uint8_t* reply, size_t reply_size, void* user_data);

// Receives a message for a channel; it must be answered exactly once through `send_response`.
typedef void (*PcMessageCallback)(const char* channel, const uint8_t* message, size_t message_size,
                                  PcResponseHandle* response, void* user_data);

// Called when the registrar goes away; the plug-in releases everything it registered.
typedef void (*PcDestructionHandler)(PcRegistrar* registrar);

struct PcRegistrar {
    uint32_t struct_size;
    void* host_data;
    // Sends to the application; may be called from any thread. `reply` may be null.
    void (*send)(PcRegistrar* registrar, const char* channel, const uint8_t* message,
                 size_t message_size, PcReplyCallback reply, void* reply_user_data);
    // Answers a received message; may be called from any thread.
    void (*send_response)(PcRegistrar* registrar, PcResponseHandle* response, const uint8_t* data,
                          size_t data_size);
    // Installs (or with a null callback removes) the handler of a channel.
    void (*set_message_handler)(PcRegistrar* registrar, const char* channel,
                                PcMessageCallback callback, void* user_data);
    void (*set_destruction_handler)(PcRegistrar* registrar, PcDestructionHandler handler);
};

// Each plug-in library exports exactly one function of this type.
typedef void (*PcRegisterWithRegistrarFunction)(PcRegistrar* registrar);

#ifdef __cplusplus
}
#endif

#if defined(_WIN32)
#define PC_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PC_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
