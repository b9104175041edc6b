#pragma once

#include "platform_channels/encodable_value.h"

#include <string>
#include <utility>

namespace platform_channels {

// A method name with its arguments (null when none were given).
class MethodCall {
public:
    MethodCall(std::string method, EncodableValue arguments = EncodableValue())
        : method_(std::move(method)), arguments_(std::move(arguments)) {}

    const std::string& method_name() const { return method_; }
    const EncodableValue& arguments() const { return arguments_; }

private:
    std::string method_;
    EncodableValue arguments_;
};

}  // namespace platform_channels
