// libFuzzer entry: no input may crash, hang or over-allocate the decoders.
#include "platform_channels/standard_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform_channels;
    if (auto value = DecodeMessage(data, size)) {
        // Whatever decodes must encode to bytes that decode and encode to the same bytes.
        const auto bytes = EncodeMessage(*value);
        const auto again = DecodeMessage(bytes.data(), bytes.size());
        if (!again || EncodeMessage(*again) != bytes) {
            __builtin_trap();
        }
    }
    DecodeMethodCall(data, size);
    DecodeEnvelope(data, size);
    return 0;
}
