/*
 * Implements the standard binary codec. Writer turns an EncodableValue into a tagged byte stream,
 * and Reader walks it back, checking every length against the bytes left and charging a work
 * budget per value. Each value is a type byte followed by its payload. Sizes take a one-, three-
 * or five-byte form, and numeric arrays and doubles are padded to their element size, measured
 * from the buffer start. The public functions build messages, method calls (a name then arguments)
 * and answer envelopes (a flag byte then either the result or an error triple) on top of these two
 * classes.
 */
#include "platform_channels/standard_codec.h"

#include <cstring>
#include <sstream>
#include <type_traits>

namespace platform_channels {

namespace {

// Tag bytes that begin every encoded value; the writer and reader must agree on them, so none may
// be renumbered.
enum Type : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kLargeInt = 5,
    kFloat64 = 6,
    kString = 7,
    kUInt8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

// Deep nesting would exhaust the stack long before any real message needs it.
constexpr int kMaxDepth = 256;

// Work allowed per input byte, counting each decoded value once and each map insertion at
// the most its key's comparisons can cost. Real messages use a small fraction of it; inputs
// built to make key comparisons explode are refused instead of blocking the caller.
constexpr size_t kWorkPerByte = 64;
// A fixed base on top of the per-byte share gives short inputs room too: a 100-byte message may
// spend 65536 + 6400 = 71936 units.
constexpr size_t kWorkAllowance = 64 * 1024;

class Writer {
public:
    std::vector<uint8_t> bytes;

    void Byte(uint8_t b) { bytes.push_back(b); }
    void Raw(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    template <typename T>
    void Scalar(T value) {
        // Little-endian on every platform we build for.
        Raw(&value, sizeof(T));
    }
    // Counts below 254 take one byte, while 254 marks a following 16-bit count and 255 a 32-bit
    // one; so 300 becomes byte 254 followed by 300 as a 16-bit value, three bytes in all.
    void Size(size_t size) {
        if (size < 254) {
            Byte(static_cast<uint8_t>(size));
        } else if (size <= 0xffff) {
            Byte(254);
            Scalar<uint16_t>(static_cast<uint16_t>(size));
        } else {
            Byte(255);
            Scalar<uint32_t>(static_cast<uint32_t>(size));
        }
    }
    // Padding is measured from the start of this buffer, so the offsets only match when a reader
    // sees the same buffer from its first byte.
    void Align(size_t alignment) {
        while (bytes.size() % alignment != 0) {
            Byte(0);
        }
    }
    template <typename T>
    void Array(uint8_t type, const std::vector<T>& values) {
        Byte(type);
        Size(values.size());
        // The padding comes after the count, so the elements themselves start aligned.
        Align(sizeof(T));
        if (!values.empty()) {
            Raw(values.data(), values.size() * sizeof(T));
        }
    }

    void Value(const EncodableValue& value) {
        std::visit(
            [this](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, std::monostate>) {
                    Byte(kNull);
                } else if constexpr (std::is_same_v<V, bool>) {
                    Byte(v ? kTrue : kFalse);
                } else if constexpr (std::is_same_v<V, int32_t>) {
                    Byte(kInt32);
                    Scalar(v);
                } else if constexpr (std::is_same_v<V, int64_t>) {
                    // An int64 that fits in 32 bits is written as kInt32 and decodes as int32_t,
                    // so the integer type is not preserved: a 5 held as int64_t comes back as
                    // int32_t.
                    if (v >= INT32_MIN && v <= INT32_MAX) {
                        Byte(kInt32);
                        Scalar(static_cast<int32_t>(v));
                    } else {
                        Byte(kInt64);
                        Scalar(v);
                    }
                } else if constexpr (std::is_same_v<V, double>) {
                    Byte(kFloat64);
                    // A top-level double is its tag, seven zero bytes of padding and then eight
                    // bytes, sixteen in all.
                    Align(8);
                    Scalar(v);
                } else if constexpr (std::is_same_v<V, std::string>) {
                    Byte(kString);
                    Size(v.size());
                    Raw(v.data(), v.size());
                } else if constexpr (std::is_same_v<V, std::vector<uint8_t>>) {
                    Byte(kUInt8List);
                    Size(v.size());
                    if (!v.empty()) {
                        Raw(v.data(), v.size());
                    }
                } else if constexpr (std::is_same_v<V, std::vector<int32_t>>) {
                    Array(kInt32List, v);
                } else if constexpr (std::is_same_v<V, std::vector<int64_t>>) {
                    Array(kInt64List, v);
                } else if constexpr (std::is_same_v<V, std::vector<double>>) {
                    Array(kFloat64List, v);
                } else if constexpr (std::is_same_v<V, std::vector<float>>) {
                    Array(kFloat32List, v);
                } else if constexpr (std::is_same_v<V, EncodableList>) {
                    Byte(kList);
                    Size(v.size());
                    for (const auto& element : v) {
                        Value(element);
                    }
                } else if constexpr (std::is_same_v<V, EncodableMap>) {
                    Byte(kMap);
                    Size(v.size());
                    // Pairs follow the map's own iteration order, with keys and values
                    // interleaved.
                    for (const auto& [key, element] : v) {
                        Value(key);
                        Value(element);
                    }
                }
            },
            value.variant());
    }
};

class Reader {
public:
    // The budget is fixed when the reader is made, so it covers every value read from this buffer,
    // not each value separately.
    Reader(const uint8_t* data, size_t size)
        : data_(data), size_(size), workLeft_(kWorkAllowance + kWorkPerByte * size) {}

    size_t remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ == size_; }

    bool Byte(uint8_t& out) {
        if (remaining() < 1) {
            return false;
        }
        out = data_[pos_++];
        return true;
    }
    bool Raw(void* out, size_t size) {
        // Fails without moving the position when too few bytes remain.
        if (remaining() < size) {
            return false;
        }
        if (size > 0) {
            std::memcpy(out, data_ + pos_, size);
        }
        pos_ += size;
        return true;
    }
    template <typename T>
    bool Scalar(T& out) {
        return Raw(&out, sizeof(T));
    }
    bool Size(size_t& out) {
        uint8_t b = 0;
        if (!Byte(b)) {
            return false;
        }
        if (b < 254) {
            out = b;
            return true;
        }
        if (b == 254) {
            uint16_t v = 0;
            if (!Scalar(v)) {
                return false;
            }
            out = v;
            return true;
        }
        // Byte 255 is the only case left, and it reads a 32-bit count.
        uint32_t v = 0;
        if (!Scalar(v)) {
            return false;
        }
        out = v;
        return true;
    }
    bool Align(size_t alignment) {
        const size_t mod = pos_ % alignment;
        if (mod == 0) {
            return true;
        }
        const size_t skip = alignment - mod;
        // Padding that would run past the end means a truncated message, not bytes to skip.
        if (remaining() < skip) {
            return false;
        }
        pos_ += skip;
        return true;
    }
    template <typename T>
    bool Array(EncodableValue& out) {
        size_t count = 0;
        if (!Size(count) || !Align(sizeof(T))) {
            return false;
        }
        // Checked before allocating: the count must fit in what is left.
        if (count > remaining() / sizeof(T)) {
            // Reached, for example, when 1000000 int64 values are claimed with 20 bytes left,
            // since 20 / 8 is 2; passing this check also keeps count * sizeof(T) from overflowing
            // below.
            return false;
        }
        std::vector<T> values(count);
        if (!Raw(values.data(), count * sizeof(T))) {
            return false;
        }
        out = std::move(values);
        return true;
    }

    bool Value(EncodableValue& out, int depth) {
        // Top-level values are at depth 0 and each list or map element adds one, so a value nested
        // 257 levels below the top is refused; every value, even a null, costs one unit of work.
        if (depth > kMaxDepth || !Spend(1)) {
            return false;
        }
        uint8_t type = 0;
        if (!Byte(type)) {
            return false;
        }
        switch (type) {
            case kNull:
                out = EncodableValue();
                return true;
            case kTrue:
                out = true;
                return true;
            case kFalse:
                out = false;
                return true;
            case kInt32: {
                int32_t v = 0;
                if (!Scalar(v)) {
                    return false;
                }
                out = v;
                return true;
            }
            case kInt64: {
                int64_t v = 0;
                if (!Scalar(v)) {
                    return false;
                }
                out = v;
                return true;
            }
            case kFloat64: {
                double v = 0;
                if (!Align(8) || !Scalar(v)) {
                    return false;
                }
                out = v;
                return true;
            }
            // A kLargeInt payload has the string layout and is returned as a std::string, not as a
            // number.
            case kLargeInt:
            case kString: {
                size_t size = 0;
                if (!Size(size) || size > remaining()) {
                    return false;
                }
                // The size check above keeps this copy inside the buffer.
                std::string text(reinterpret_cast<const char*>(data_ + pos_), size);
                pos_ += size;
                out = std::move(text);
                return true;
            }
            case kUInt8List: {
                size_t size = 0;
                if (!Size(size) || size > remaining()) {
                    return false;
                }
                out = std::vector<uint8_t>(data_ + pos_, data_ + pos_ + size);
                pos_ += size;
                return true;
            }
            case kInt32List:
                return Array<int32_t>(out);
            case kInt64List:
                return Array<int64_t>(out);
            case kFloat64List:
                return Array<double>(out);
            case kFloat32List:
                return Array<float>(out);
            case kList: {
                size_t count = 0;
                // Every element takes at least one byte.
                if (!Size(count) || count > remaining()) {
                    return false;
                }
                // Grown as elements arrive: a count is only a claim, and reserving it at every
                // level of nested list headers would ask for memory far beyond the input.
                EncodableList list;
                for (size_t i = 0; i < count; ++i) {
                    EncodableValue element;
                    if (!Value(element, depth + 1)) {
                        return false;
                    }
                    list.push_back(std::move(element));
                }
                out = std::move(list);
                return true;
            }
            case kMap: {
                size_t count = 0;
                // Each pair needs at least two bytes, a key tag and a value tag, so a count above
                // half the remaining bytes cannot be met.
                if (!Size(count) || count > remaining() / 2) {
                    return false;
                }
                EncodableMap map;
                for (size_t i = 0; i < count; ++i) {
                    EncodableValue key;
                    EncodableValue element;
                    // The key's encoded length, measured from here, stands in for the cost of
                    // comparing it.
                    const size_t keyStart = pos_;
                    if (!Value(key, depth + 1)) {
                        return false;
                    }
                    // A comparison costs at most the key's size; an insertion makes one per
                    // level of the map's tree.
                    size_t levels = 1;
                    // levels is one more than the bit length of the map's size: with 5 entries n
                    // runs 5, 2, 1, so levels is 4 and a 3-byte key costs 12 units.
                    for (size_t n = map.size(); n > 0; n >>= 1) {
                        ++levels;
                    }
                    if (!Spend((pos_ - keyStart) * levels) || !Value(element, depth + 1)) {
                        return false;
                    }
                    // A repeated key: the last value wins, as with the codec's other peers.
                    map.insert_or_assign(std::move(key), std::move(element));
                }
                out = std::move(map);
                return true;
            }
            default:
                return false;
        }
    }

private:
    bool Spend(size_t work) {
        // Once the budget runs out every further value fails, so the whole decode is refused
        // rather than partly returned.
        if (work > workLeft_) {
            return false;
        }
        workLeft_ -= work;
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    size_t workLeft_;
};

}  // namespace

std::vector<uint8_t> EncodeMessage(const EncodableValue& value) {
    Writer writer;
    writer.Value(value);
    return std::move(writer.bytes);
}

std::optional<EncodableValue> DecodeMessage(const uint8_t* data, size_t size) {
    // An empty buffer holds no value at all and is refused.
    if (size == 0) {
        return std::nullopt;
    }
    Reader reader(data, size);
    EncodableValue value;
    // Trailing bytes after a complete value make the whole message invalid.
    if (!reader.Value(value, 0) || !reader.AtEnd()) {
        return std::nullopt;
    }
    return value;
}

std::vector<uint8_t> EncodeMethodCall(const MethodCall& call) {
    Writer writer;
    // The name is wrapped as a string value so that it carries its own tag and size.
    writer.Value(EncodableValue(call.method_name()));
    writer.Value(call.arguments());
    return std::move(writer.bytes);
}

std::optional<MethodCall> DecodeMethodCall(const uint8_t* data, size_t size) {
    Reader reader(data, size);
    EncodableValue name;
    if (!reader.Value(name, 0)) {
        return std::nullopt;
    }
    // The first value must be a string; any other type means the buffer is not a method call.
    const auto* method = name.Get<std::string>();
    if (!method) {
        return std::nullopt;
    }
    EncodableValue arguments;
    // A buffer that holds only the name is a call without arguments, which then stay null.
    if (!reader.AtEnd() && !reader.Value(arguments, 0)) {
        return std::nullopt;
    }
    if (!reader.AtEnd()) {
        return std::nullopt;
    }
    return MethodCall(*method, std::move(arguments));
}

std::vector<uint8_t> EncodeSuccessEnvelope(const EncodableValue& result) {
    Writer writer;
    // Flag byte 0 marks success, and DecodeEnvelope reads it back before the result.
    writer.Byte(0);
    writer.Value(result);
    return std::move(writer.bytes);
}

std::vector<uint8_t> EncodeErrorEnvelope(const std::string& code, const std::string& message,
                                         const EncodableValue* details) {
    Writer writer;
    writer.Byte(1);
    writer.Value(EncodableValue(code));
    // An empty message is written as null, so after decoding it comes back as no message rather
    // than an empty string.
    writer.Value(message.empty() ? EncodableValue() : EncodableValue(message));
    // Missing details are written as null, so the triple always has three values.
    writer.Value(details ? *details : EncodableValue());
    return std::move(writer.bytes);
}

std::optional<MethodResponse> DecodeEnvelope(const uint8_t* data, size_t size) {
    MethodResponse response;
    if (size == 0) {
        // With nothing to read, the default kind, notImplemented, is returned.
        return response;
    }
    Reader reader(data, size);
    uint8_t flag = 0;
    // The size is not zero here, so this read always succeeds.
    reader.Byte(flag);
    if (flag == 0) {
        response.kind = MethodResponse::Kind::success;
        if (!reader.Value(response.result, 0) || !reader.AtEnd()) {
            return std::nullopt;
        }
        return response;
    }
    if (flag != 1) {
        return std::nullopt;
    }
    response.kind = MethodResponse::Kind::error;
    EncodableValue code;
    EncodableValue message;
    // Code, message and details are read in the order EncodeErrorEnvelope writes them.
    if (!reader.Value(code, 0) || !reader.Value(message, 0) || !reader.Value(response.details, 0)) {
        return std::nullopt;
    }
    const auto* code_text = code.Get<std::string>();
    // The code must be a string and the message either a string or null; anything else rejects the
    // envelope.
    if (!code_text || !(message.IsNull() || message.Get<std::string>())) {
        return std::nullopt;
    }
    response.code = *code_text;
    if (const auto* text = message.Get<std::string>()) {
        response.message = *text;
    }
    if (!reader.AtEnd()) {
        // An optional stack trace may follow; it is read and ignored.
        EncodableValue stack_trace;
        if (!reader.Value(stack_trace, 0) ||
            !(stack_trace.IsNull() || stack_trace.Get<std::string>()) || !reader.AtEnd()) {
            return std::nullopt;
        }
    }
    return response;
}

std::string ToDebugString(const EncodableValue& value) {
    std::ostringstream out;
    std::visit(
        [&out](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                out << "null";
            } else if constexpr (std::is_same_v<V, bool>) {
                out << (v ? "true" : "false");
            } else if constexpr (std::is_same_v<V, int32_t> || std::is_same_v<V, int64_t> ||
                                 std::is_same_v<V, double>) {
                out << v;
            } else if constexpr (std::is_same_v<V, std::string>) {
                // Strings are printed without quotes, so the string "1" and the integer 1 look
                // alike.
                out << v;
            } else if constexpr (std::is_same_v<V, EncodableList>) {
                out << "[";
                for (size_t i = 0; i < v.size(); ++i) {
                    out << (i ? ", " : "") << ToDebugString(v[i]);
                }
                out << "]";
            } else if constexpr (std::is_same_v<V, EncodableMap>) {
                out << "{";
                bool first = true;
                for (const auto& [key, element] : v) {
                    out << (first ? "" : ", ") << ToDebugString(key) << ": "
                        << ToDebugString(element);
                    first = false;
                }
                out << "}";
            } else {
                // The remaining types are the numeric vectors, and the unary plus prints uint8_t
                // elements as numbers instead of characters.
                out << "[";
                for (size_t i = 0; i < v.size(); ++i) {
                    out << (i ? ", " : "") << +v[i];
                }
                out << "]";
            }
        },
        value.variant());
    return out.str();
}

}  // namespace platform_channels
