// Insertions run on the plug-in's own thread: the caller's thread goes on at once, the call is
// answered as soon as the routine knows the outcome, and nothing is left unanswered.
#include "platform_channels/standard_codec.h"
#include "quillpost/plugin/common/quillpost_plugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

using namespace platform_channels;
using quillpost::InsertionOutcome;
using quillpost::InsertionThread;
using quillpost::WideString;

namespace {

constexpr auto kPatience = std::chrono::seconds(10);

// One call's answer as the host would receive it.
struct Answer {
    std::promise<std::vector<uint8_t>> bytes;
    std::future<std::vector<uint8_t>> received = bytes.get_future();

    std::unique_ptr<MethodResult> result() {
        return std::make_unique<MethodResult>([this](const uint8_t* data, size_t size) {
            bytes.set_value(std::vector<uint8_t>(data, data + size));
        });
    }
    bool arrived() { return received.wait_for(kPatience) == std::future_status::ready; }
    bool arrivedAlready() {
        return received.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    std::vector<uint8_t> bytesOf() { return received.get(); }
};

std::vector<uint8_t> success(bool inserted) {
    return EncodeSuccessEnvelope(EncodableValue(inserted));
}

std::string errorCode(const std::vector<uint8_t>& envelope) {
    const auto response = DecodeEnvelope(envelope.data(), envelope.size());
    return response && response->kind == MethodResponse::Kind::error ? response->code : "";
}

}  // namespace

TEST(InsertionThread, CallerGoesOnWhileTheRoutineRunsAndAnswersWhenItEnds) {
    InsertionThread thread;
    std::promise<void> release;
    auto released = release.get_future().share();
    Answer answer;
    quillpost::InsertOnThread(
        thread,
        [released](const WideString&, const InsertionOutcome&) {
            return released.wait_for(kPatience) == std::future_status::ready;
        },
        u"abc", answer.result());
    // Back here while the routine still waits: the caller was not held.
    EXPECT_FALSE(answer.arrivedAlready());
    release.set_value();
    ASSERT_TRUE(answer.arrived());
    EXPECT_EQ(answer.bytesOf(), success(true));
}

TEST(InsertionThread, AnswersAsSoonAsTheRoutineKnowsAndOnlyOnce) {
    InsertionThread thread;
    std::promise<void> tidied;
    auto tidyDone = tidied.get_future();
    Answer answer;
    std::promise<void> mayTidy;
    auto tidyAllowed = mayTidy.get_future().share();
    quillpost::InsertOnThread(
        thread,
        [tidyAllowed](const WideString&, const InsertionOutcome& arrived) {
            arrived(true);
            tidyAllowed.wait_for(kPatience);  // still tidying up after the report
            return false;                     // ignored: the call is answered already
        },
        u"abc", answer.result());
    ASSERT_TRUE(answer.arrived());
    EXPECT_EQ(answer.bytesOf(), success(true));
    mayTidy.set_value();
}

TEST(InsertionThread, RunsInTheOrderAskedOneAtATime) {
    std::mutex mutex;
    std::vector<std::u16string> order;
    int running = 0;
    int mostAtOnce = 0;
    std::vector<Answer> answers(5);
    {
        InsertionThread thread;
        for (size_t i = 0; i < answers.size(); ++i) {
            quillpost::InsertOnThread(
                thread,
                [&](const WideString& text, const InsertionOutcome&) {
                    {
                        std::lock_guard lock(mutex);
                        mostAtOnce = std::max(mostAtOnce, ++running);
                    }
                    std::this_thread::yield();
                    std::lock_guard lock(mutex);
                    --running;
                    order.push_back(text);
                    return true;
                },
                WideString(1, static_cast<char16_t>(u'a' + i)), answers[i].result());
        }
        for (auto& answer : answers) {
            ASSERT_TRUE(answer.arrived());
        }
    }
    EXPECT_EQ(order, (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e"}));
    EXPECT_EQ(mostAtOnce, 1);
}

TEST(InsertionThread, ARoutineThatThrowsIsAnsweredWithAnError) {
    InsertionThread thread;
    Answer answer;
    quillpost::InsertOnThread(
        thread,
        [](const WideString&, const InsertionOutcome&) -> bool {
            throw std::runtime_error("no display");
        },
        u"abc", answer.result());
    ASSERT_TRUE(answer.arrived());
    EXPECT_EQ(errorCode(answer.bytesOf()), "error");
}

TEST(InsertionThread, StoppingAnswersTheWaitingCallsAndFinishesTheRunningOne) {
    std::promise<void> started;
    auto hasStarted = started.get_future();
    std::promise<void> release;
    auto released = release.get_future().share();
    Answer running;
    Answer waiting;
    bool waitingRan = false;
    std::thread releaser;
    {
        InsertionThread thread;
        quillpost::InsertOnThread(
            thread,
            [&started, released](const WideString&, const InsertionOutcome&) {
                started.set_value();
                return released.wait_for(kPatience) == std::future_status::ready;
            },
            u"first", running.result());
        quillpost::InsertOnThread(
            thread,
            [&waitingRan](const WideString&, const InsertionOutcome&) {
                waitingRan = true;
                return true;
            },
            u"second", waiting.result());
        ASSERT_EQ(hasStarted.wait_for(kPatience), std::future_status::ready);
        // Nothing tells when the thread below is inside the destructor; the pause only makes
        // it likely, and the checks hold either way.
        releaser = std::thread([&release] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            release.set_value();
        });
    }
    releaser.join();
    ASSERT_TRUE(running.arrived());
    EXPECT_EQ(running.bytesOf(), success(true));
    ASSERT_TRUE(waiting.arrived());
    // Either it ran before the stop, or it was answered without running: never silence.
    const auto waitingAnswer = waiting.bytesOf();
    if (waitingRan) {
        EXPECT_EQ(waitingAnswer, success(true));
    } else {
        EXPECT_EQ(errorCode(waitingAnswer), "CANCELLED");
    }
}
