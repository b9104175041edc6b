#include "platform_channels/event_channel.h"
#include "platform_channels/method_channel.h"
#include "platform_channels/plugin_registrar.h"
#include "platform_channels/standard_codec.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace platform_channels;

namespace {

using Bytes = std::vector<uint8_t>;

// An in-memory messenger: handlers by channel, and everything sent to the other side.
class LoopbackMessenger : public BinaryMessenger {
public:
    std::map<std::string, BinaryMessageHandler> handlers;
    std::vector<std::pair<std::string, Bytes>> sent;

    void Send(const std::string& channel, const uint8_t* message, size_t size,
              BinaryReply) const override {
        const_cast<LoopbackMessenger*>(this)->sent.emplace_back(channel,
                                                                Bytes(message, message + size));
    }
    void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
        if (handler) {
            handlers[channel] = std::move(handler);
        } else {
            handlers.erase(channel);
        }
    }

    // Delivers a raw message and returns the answer (nullopt when none was sent).
    std::optional<Bytes> Deliver(const std::string& channel, const Bytes& message) {
        std::optional<Bytes> answer;
        handlers.at(channel)(
            message.data(), message.size(),
            [&answer](const uint8_t* data, size_t size) { answer = Bytes(data, data + size); });
        return answer;
    }
    MethodResponse Call(const std::string& channel, const std::string& method,
                        const EncodableValue& args = EncodableValue()) {
        const auto answer = Deliver(channel, EncodeMethodCall(MethodCall(method, args)));
        EXPECT_TRUE(answer.has_value());
        auto decoded = DecodeEnvelope(answer->data(), answer->size());
        EXPECT_TRUE(decoded.has_value());
        return decoded.value_or(MethodResponse{});
    }
};

// Captures what the channel layer writes to stderr.
class StderrCapture {
public:
    StderrCapture() : old_(std::cerr.rdbuf(buffer_.rdbuf())) {}
    ~StderrCapture() { std::cerr.rdbuf(old_); }
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* old_;
};

struct EventFixture : ::testing::Test {
    LoopbackMessenger messenger;
    std::vector<std::string> log;
    std::unique_ptr<EventSink> sink;
    std::optional<StreamHandlerError> cancel_error;

    void SetUp() override {
        EventChannel channel(&messenger, "events");
        channel.SetStreamHandler(StreamHandler{
            [this](const EncodableValue& args,
                   std::unique_ptr<EventSink> events) -> std::optional<StreamHandlerError> {
                log.push_back("listen " + ToDebugString(args));
                if (args == EncodableValue("bad")) {
                    return StreamHandlerError{"BAD_ARGS", "Missing args", std::nullopt};
                }
                sink = std::move(events);
                return std::nullopt;
            },
            [this](const EncodableValue& args) {
                log.push_back("cancel " + ToDebugString(args));
                return cancel_error;
            }});
    }
};

TEST_F(EventFixture, ListenWhileListeningCancelsFirstAndLogsItsError) {
    EXPECT_EQ(messenger.Call("events", "listen", EncodableValue(int32_t{1})).kind,
              MethodResponse::Kind::success);
    cancel_error = StreamHandlerError{"BAD_ARGS", "Missing args", std::nullopt};
    StderrCapture err;
    EXPECT_EQ(messenger.Call("events", "listen", EncodableValue(int32_t{2})).kind,
              MethodResponse::Kind::success);
    EXPECT_EQ(log, (std::vector<std::string>{"listen 1", "cancel null", "listen 2"}));
    EXPECT_EQ(err.text(), "Failed to cancel existing stream: BAD_ARGS, Missing args, null\n");
}

TEST_F(EventFixture, CancelAnswersTheStepsResultAndStopsListeningEvenAfterAnError) {
    messenger.Call("events", "listen");
    cancel_error = StreamHandlerError{"BAD_ARGS", "Missing args", std::nullopt};
    auto answer = messenger.Call("events", "cancel");
    EXPECT_EQ(answer.kind, MethodResponse::Kind::error);
    EXPECT_EQ(answer.code, "BAD_ARGS");
    EXPECT_EQ(answer.message, "Missing args");
    EXPECT_TRUE(answer.details.IsNull());

    answer = messenger.Call("events", "cancel");
    EXPECT_EQ(answer.kind, MethodResponse::Kind::error);
    EXPECT_EQ(answer.code, "error");
    EXPECT_EQ(answer.message, "No active stream to cancel");
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(EventFixture, FailedListenAnswersTheErrorAndLeavesTheChannelIdle) {
    const auto answer = messenger.Call("events", "listen", EncodableValue("bad"));
    EXPECT_EQ(answer.kind, MethodResponse::Kind::error);
    EXPECT_EQ(answer.message, "Missing args");
    EXPECT_EQ(messenger.Call("events", "cancel").code, "error");
}

TEST_F(EventFixture, OtherMethodsAndUndecodableMessagesGetAnEmptyAnswer) {
    EXPECT_EQ(messenger.Deliver("events", EncodeMethodCall(MethodCall("foo"))), Bytes{});
    StderrCapture err;
    EXPECT_EQ(messenger.Deliver("events", Bytes{7, 9}), Bytes{});
    EXPECT_EQ(err.text(), "Unable to construct method call from message on channel: events\n");
}

TEST_F(EventFixture, SinkSendsEnvelopesAndNothingAfterTheEnd) {
    messenger.Call("events", "listen");
    ASSERT_TRUE(sink);
    sink->Success(EncodableValue(int32_t{7}));
    sink->Error("E", "m");
    sink->EndOfStream();
    sink->Success(EncodableValue(int32_t{8}));
    ASSERT_EQ(messenger.sent.size(), 3u);
    EXPECT_EQ(messenger.sent[0].second, EncodeSuccessEnvelope(EncodableValue(int32_t{7})));
    EXPECT_EQ(messenger.sent[1].second, EncodeErrorEnvelope("E", "m"));
    EXPECT_TRUE(messenger.sent[2].second.empty());
}

TEST(MethodChannelTest, UndecodableMessageIsAnsweredEmptyAndLogged) {
    LoopbackMessenger messenger;
    MethodChannel channel(&messenger, "quillpost");
    bool called = false;
    channel.SetMethodCallHandler(
        [&](const MethodCall&, std::unique_ptr<MethodResult>) { called = true; });
    StderrCapture err;
    EXPECT_EQ(messenger.Deliver("quillpost", Bytes{1, 2, 3}), Bytes{});
    EXPECT_FALSE(called);
    EXPECT_EQ(err.text(), "Unable to construct method call from message on channel quillpost\n");
}

TEST(MethodChannelTest, ResultIsAnsweredExactlyOnce) {
    std::vector<Bytes> answers;
    {
        MethodResult result([&](const uint8_t* d, size_t s) { answers.emplace_back(d, d + s); });
        result.Success(EncodableValue(true));
        result.Error("x");
        result.NotImplemented();
    }
    {
        // Dropped without an answer: the caller still gets the not-implemented answer.
        MethodResult result([&](const uint8_t* d, size_t s) { answers.emplace_back(d, d + s); });
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], EncodeSuccessEnvelope(EncodableValue(true)));
    EXPECT_TRUE(answers[1].empty());
}

// A minimal C host: records handlers and answers, and destroys registrars on request.
struct FakeHost {
    PcRegistrar registrar{};
    std::map<std::string, std::pair<PcMessageCallback, void*>> handlers;
    PcDestructionHandler destruction = nullptr;
    std::vector<Bytes> responses;

    FakeHost() {
        registrar.struct_size = sizeof(PcRegistrar);
        registrar.host_data = this;
        registrar.send = [](PcRegistrar*, const char*, const uint8_t*, size_t, PcReplyCallback,
                            void*) {};
        registrar.send_response = [](PcRegistrar* r, PcResponseHandle*, const uint8_t* d,
                                     size_t s) {
            static_cast<FakeHost*>(r->host_data)->responses.emplace_back(d, d + s);
        };
        registrar.set_message_handler = [](PcRegistrar* r, const char* channel,
                                           PcMessageCallback cb, void* user) {
            auto* host = static_cast<FakeHost*>(r->host_data);
            if (cb) {
                host->handlers[channel] = {cb, user};
            } else {
                host->handlers.erase(channel);
            }
        };
        registrar.set_destruction_handler = [](PcRegistrar* r, PcDestructionHandler h) {
            static_cast<FakeHost*>(r->host_data)->destruction = h;
        };
    }
};

struct CountingPlugin : Plugin {
    int* destroyed;
    explicit CountingPlugin(int* d) : destroyed(d) {}
    ~CountingPlugin() override { ++*destroyed; }
};

TEST(RegistrarTest, OneWrapperPerHandleDestroyedWithItsPluginsAndHandlers) {
    FakeHost host;
    auto& manager = PluginRegistrarManager::GetInstance();
    auto* wrapper = manager.GetRegistrar(&host.registrar);
    EXPECT_EQ(manager.GetRegistrar(&host.registrar), wrapper);
    ASSERT_NE(host.destruction, nullptr);

    int destroyed = 0;
    wrapper->AddPlugin(std::make_unique<CountingPlugin>(&destroyed));
    MethodChannel(wrapper->messenger(), "m")
        .SetMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            result->Success(EncodableValue(call.method_name()));
        });
    ASSERT_EQ(host.handlers.count("m"), 1u);
    const auto call = EncodeMethodCall(MethodCall("ping"));
    host.handlers["m"].first("m", call.data(), call.size(), nullptr, host.handlers["m"].second);
    ASSERT_EQ(host.responses.size(), 1u);
    EXPECT_EQ(host.responses[0], EncodeSuccessEnvelope(EncodableValue("ping")));

    host.destruction(&host.registrar);
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(host.handlers.empty());
    // A later lookup creates a fresh wrapper.
    auto* again = manager.GetRegistrar(&host.registrar);
    EXPECT_NE(again, nullptr);
    host.destruction(&host.registrar);
}

}  // namespace
