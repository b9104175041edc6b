#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace parlo {

// One slot of a partial row: absent (the column is left alone / takes its default) or holding
// a value. For a nullable column the value itself may be null (T is then a std::optional).
template <typename T>
class Value {
public:
    Value() = default;
    Value(T value) : value_(std::move(value)) {}  // NOLINT: a value makes a present slot
    static Value absent() { return Value(); }

    bool present() const { return value_.has_value(); }
    const T& value() const {
        if (!value_) {
            throw std::logic_error("the slot is absent");
        }
        return *value_;
    }

    friend bool operator==(const Value&, const Value&) = default;

private:
    std::optional<T> value_;
};

}  // namespace parlo
