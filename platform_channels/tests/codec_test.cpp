#include "platform_channels/standard_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

// The largest single allocation since the last reset, to show what a decode asks for.
static std::atomic<size_t> largestAllocation{0};

void* operator new(size_t size) {
    size_t seen = largestAllocation.load();
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

using namespace platform_channels;

namespace {

using Bytes = std::vector<uint8_t>;

struct EncodeCase {
    const char* name;
    EncodableValue value;
    Bytes bytes;
};

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, WritesTheStandardLayoutAndReadsItBack) {
    const auto& c = GetParam();
    EXPECT_EQ(EncodeMessage(c.value), c.bytes);
    const auto decoded = DecodeMessage(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, c.value);
}

// A type byte, a one-byte length and the text. Sized at once: for an insert after a two-byte
// initializer, GCC 12 at -O3 warns of a write out of bounds that cannot happen.
Bytes Text(uint8_t type, const std::string& text) {
    Bytes out(text.size() + 2);
    out[0] = type;
    out[1] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), out.begin() + 2);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Values, EncodeTest,
    ::testing::Values(
        EncodeCase{"null", EncodableValue(), {0}}, EncodeCase{"true", EncodableValue(true), {1}},
        EncodeCase{"false", EncodableValue(false), {2}},
        EncodeCase{"int32", EncodableValue(int32_t{-2}), {3, 0xfe, 0xff, 0xff, 0xff}},
        EncodeCase{"int64", EncodableValue(int64_t{1} << 40), {4, 0, 0, 0, 0, 0, 1, 0, 0}},
        EncodeCase{"text", EncodableValue("hé"), {7, 3, 'h', 0xc3, 0xa9}},
        EncodeCase{"bytes", EncodableValue(Bytes{1, 2}), {8, 2, 1, 2}},
        EncodeCase{"double aligned to 8 from the message start",
                   EncodableValue(EncodableList{EncodableValue(1.5)}),
                   {12, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf8, 0x3f}},
        EncodeCase{"int32 array aligned to 4",
                   EncodableValue(std::vector<int32_t>{1}),
                   {9, 1, 0, 0, 1, 0, 0, 0}},
        EncodeCase{"map",
                   EncodableValue(EncodableMap{{EncodableValue("a"), EncodableValue(int32_t{1})}}),
                   {13, 1, 7, 1, 'a', 3, 1, 0, 0, 0}},
        EncodeCase{"float32 array",
                   EncodableValue(std::vector<float>{1.0f}),
                   {14, 1, 0, 0, 0, 0, 0x80, 0x3f}}),
    [](const auto& instance) {
        std::string name = instance.param.name;
        for (auto& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST(CodecTest, IntegersThatFit32BitsAreSentAs32Bit) {
    EXPECT_EQ(EncodeMessage(EncodableValue(int64_t{2321})), (Bytes{3, 0x11, 0x09, 0, 0}));
    EXPECT_EQ(EncodeMessage(EncodableValue(int64_t{INT32_MIN}))[0], 3);
    EXPECT_EQ(EncodeMessage(EncodableValue(int64_t{INT32_MAX} + 1))[0], 4);
}

TEST(CodecTest, SizesUseOneThreeOrFiveBytes) {
    for (size_t size : {size_t{253}, size_t{254}, size_t{0xffff}, size_t{0x10000}}) {
        const auto bytes = EncodeMessage(EncodableValue(std::string(size, 'x')));
        const size_t header = size < 254 ? 2 : size <= 0xffff ? 4 : 6;
        ASSERT_EQ(bytes.size(), header + size) << size;
        if (size >= 254) {
            EXPECT_EQ(bytes[1], size <= 0xffff ? 254 : 255);
        }
        const auto decoded = DecodeMessage(bytes.data(), bytes.size());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->Get<std::string>()->size(), size);
    }
}

TEST(CodecTest, NestedValuesRoundTrip) {
    EncodableMap event{
        {EncodableValue("keyCode"), EncodableValue(int32_t{0x41})},
        {EncodableValue("status"), EncodableValue("down")},
        {EncodableValue("timestamp"), EncodableValue(int64_t{1700000000000})},
        {EncodableValue("data"), EncodableValue(EncodableList{
                                     EncodableValue(int32_t{1}),
                                     EncodableValue(std::vector<double>{0.5}), EncodableValue()})}};
    const auto bytes = EncodeMessage(EncodableValue(event));
    const auto decoded = DecodeMessage(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, EncodableValue(event));
}

TEST(CodecTest, LargeIntegerIsReadAsText) {
    const Bytes bytes = Text(5, "ff");
    const auto decoded = DecodeMessage(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, EncodableValue("ff"));
}

class MalformedTest : public ::testing::TestWithParam<Bytes> {};

TEST_P(MalformedTest, IsRejectedAsAWhole) {
    const auto& bytes = GetParam();
    EXPECT_FALSE(DecodeMessage(bytes.data(), bytes.size()).has_value());
    EXPECT_FALSE(DecodeMethodCall(bytes.data(), bytes.size()).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, MalformedTest,
    ::testing::Values(Bytes{}, Bytes{15}, Bytes{0xff}, Bytes{3, 1, 2}, Bytes{4, 1, 2, 3, 4},
                      Bytes{7, 5, 'a'}, Bytes{7, 254, 1}, Bytes{7, 255, 0xff, 0xff, 0xff, 0x7f},
                      Bytes{8, 255, 0xff, 0xff, 0xff, 0xff}, Bytes{12, 255, 0xff, 0xff, 0xff, 0x7f},
                      Bytes{13, 200, 0, 0}, Bytes{9, 100, 0, 0, 1, 0, 0, 0},
                      Bytes{10, 0x40, 0, 0, 0, 0, 0, 0}, Bytes{6, 0, 0}, Bytes{12, 2, 0},
                      // a method name that is not text
                      Bytes{3, 1, 0, 0, 0, 0},
                      // trailing garbage after name and arguments
                      Bytes{7, 1, 'm', 0, 0}));

TEST(CodecTest, DeepNestingIsRejectedWithoutExhaustingTheStack) {
    Bytes bytes;
    for (int i = 0; i < 100000; ++i) {
        bytes.push_back(12);
        bytes.push_back(1);
    }
    bytes.push_back(0);
    EXPECT_FALSE(DecodeMessage(bytes.data(), bytes.size()).has_value());
}

// A map with two equal keys, each a chain of `depth` one-entry maps: {{{...}: null}: null}.
// Comparing such keys element by element in both directions doubles the work per level.
Bytes TwoEqualChainKeys(int depth) {
    Bytes chain;
    for (int i = 0; i < depth; ++i) {
        chain.push_back(13);
        chain.push_back(1);
    }
    chain.push_back(0);
    for (int i = 0; i < depth; ++i) {
        chain.push_back(0);  // the value of each level's only key
    }
    Bytes bytes{13, 2};
    for (int key = 0; key < 2; ++key) {
        bytes.insert(bytes.end(), chain.begin(), chain.end());
        bytes.push_back(3);
        bytes.insert(bytes.end(), {static_cast<uint8_t>(key), 0, 0, 0});
    }
    return bytes;
}

TEST(CodecTest, EqualNestedKeysCostLinearTimeAndTheLastValueWins) {
    // 2^90 comparisons if each level compared its keys twice: this would never finish.
    const Bytes bytes = TwoEqualChainKeys(90);
    const auto decoded = DecodeMessage(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded);
    const auto* map = decoded->Get<EncodableMap>();
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 1u);
    EXPECT_EQ(map->begin()->second, EncodableValue(int32_t{1}));
}

TEST(CodecTest, NestedListCountsDoNotReserveMemory) {
    // 1 MiB of list headers each claiming a million elements, nested to the depth limit.
    Bytes bytes;
    while (bytes.size() < (1u << 20)) {
        bytes.insert(bytes.end(), {12, 255, 0, 0, 0x0f, 0});
    }
    largestAllocation = 0;
    EXPECT_FALSE(DecodeMessage(bytes.data(), bytes.size()).has_value());
    EXPECT_LT(largestAllocation.load(), bytes.size());
}

TEST(CodecTest, KeysKeepTheirIdentityThroughARoundTrip) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        EncodableMap map;
        size_t decodedSize;
    };
    const Case cases[] = {
        // A small 64-bit integer is sent as 32-bit; the keys keep their order and number.
        {"integer widths",
         {{EncodableValue(int32_t{5}), EncodableValue("a")},
          {EncodableValue(int64_t{6}), EncodableValue("b")}},
         2},
        {"NaN beside a number", {{EncodableValue(nan), "a"}, {EncodableValue(1.0), "b"}}, 2},
        {"signed zeros", {{EncodableValue(0.0), "a"}, {EncodableValue(-0.0), "b"}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.map.size(), c.decodedSize);
        const Bytes bytes = EncodeMessage(EncodableValue(c.map));
        const auto decoded = DecodeMessage(bytes.data(), bytes.size());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->Get<EncodableMap>()->size(), c.decodedSize);
        EXPECT_EQ(EncodeMessage(*decoded), bytes);
    }
    EXPECT_EQ(EncodableValue(int64_t{5}), EncodableValue(int32_t{5}));
    EXPECT_NE(EncodableValue(nan), EncodableValue(1.0));

    // The same key sent once as int64 and once as int32 merges; the last value wins.
    const Bytes twoWidths{13, 2, 4, 5, 0, 0, 0, 0, 0, 0, 0, 7, 1, 'a', 3, 5, 0, 0, 0, 7, 1, 'b'};
    const auto merged = DecodeMessage(twoWidths.data(), twoWidths.size());
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->Get<EncodableMap>()->size(), 1u);
    EXPECT_EQ(merged->Get<EncodableMap>()->begin()->second, EncodableValue("b"));
    const Bytes again = EncodeMessage(*merged);
    const auto reread = DecodeMessage(again.data(), again.size());
    ASSERT_TRUE(reread);
    EXPECT_EQ(EncodeMessage(*reread), again);
}

TEST(CodecTest, MethodCallRoundTripsAndArgumentsMayBeAbsent) {
    const MethodCall call(
        "pasteIntoCursor",
        EncodableValue(EncodableMap{{EncodableValue("text"), EncodableValue("x")}}));
    const auto bytes = EncodeMethodCall(call);
    const auto decoded = DecodeMethodCall(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->method_name(), "pasteIntoCursor");
    EXPECT_EQ(decoded->arguments(), call.arguments());

    const Bytes name_only = Text(7, "listDevices");
    const auto bare = DecodeMethodCall(name_only.data(), name_only.size());
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->arguments().IsNull());
}

TEST(CodecTest, EnvelopesOfEveryKind) {
    auto success = EncodeSuccessEnvelope(EncodableValue(true));
    EXPECT_EQ(success, (Bytes{0, 1}));
    auto decoded = DecodeEnvelope(success.data(), success.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, MethodResponse::Kind::success);
    EXPECT_EQ(decoded->result, EncodableValue(true));

    const EncodableValue details(false);
    auto error = EncodeErrorEnvelope("BAD_ARGS", "Missing text", &details);
    Bytes expected{1};
    for (const auto& part : {Text(7, "BAD_ARGS"), Text(7, "Missing text"), Bytes{2}}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(error, expected);
    decoded = DecodeEnvelope(error.data(), error.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, MethodResponse::Kind::error);
    EXPECT_EQ(decoded->code, "BAD_ARGS");
    EXPECT_EQ(decoded->message, "Missing text");
    EXPECT_EQ(decoded->details, details);

    // A stack trace may follow and is ignored.
    error.push_back(0);
    EXPECT_TRUE(DecodeEnvelope(error.data(), error.size()));
    error.push_back(0);
    EXPECT_FALSE(DecodeEnvelope(error.data(), error.size()));

    decoded = DecodeEnvelope(nullptr, 0);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, MethodResponse::Kind::notImplemented);

    const Bytes bad_flag{2, 0};
    EXPECT_FALSE(DecodeEnvelope(bad_flag.data(), bad_flag.size()));
}

}  // namespace
