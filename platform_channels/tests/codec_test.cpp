#include "platform_channels/standard_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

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
