#include "tamber_utils/async/one_shot.h"

#include <QCoroTask>
#include <QTest>
#include <QThread>

#include <stdexcept>

using namespace tamber;

namespace {

struct Waiter {
    std::optional<int> value;
    QString error;
    int resumes = 0;
    QThread* thread = nullptr;
};

QCoro::Task<> receive(OneShot<int>::Result result, Waiter& waiter) {
    try {
        waiter.value = co_await std::move(result);
    } catch (const std::exception& e) {
        waiter.error = QString::fromUtf8(e.what());
    }
    ++waiter.resumes;
    waiter.thread = QThread::currentThread();
}

// A coroutine that only its owner ends, by destroying it.
struct Owned {
    struct promise_type {
        Owned get_return_object() {
            return {std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

Owned awaitOwned(OneShot<int>::Result result, bool& resumed) {
    co_await std::move(result);
    resumed = true;
}

}  // namespace

class OneShotTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resumesOnALaterTurnWithTheFirstResultOnly() {
        OneShot<int> shot;
        Waiter waiter;
        receive(shot.result(), waiter);
        shot.result();  // another handle that goes away leaves the waiter registered
        shot.complete(1);
        QCOMPARE(waiter.resumes, 0);  // not inside complete()
        shot.complete(2);
        shot.fail(std::make_exception_ptr(std::runtime_error("late")));
        QVERIFY(shot.isSettled());
        QTRY_COMPARE(waiter.resumes, 1);
        QCoreApplication::processEvents();
        QCOMPARE(waiter.resumes, 1);
        QCOMPARE(waiter.value, std::optional<int>(1));
        QVERIFY(waiter.error.isEmpty());
    }

    void completedFromAnotherThreadResumesOnTheMainThread() {
        OneShot<int> shot;
        Waiter waiter;
        receive(shot.result(), waiter);
        QThread* thread = QThread::create([shot] { shot.complete(7); });
        thread->start();
        QVERIFY(thread->wait());
        delete thread;
        QTRY_COMPARE(waiter.resumes, 1);
        QCOMPARE(waiter.value, std::optional<int>(7));
        QCOMPARE(waiter.thread, QCoreApplication::instance()->thread());
    }

    void failureIsRethrownInTheWaiter() {
        OneShot<int> shot;
        Waiter waiter;
        receive(shot.result(), waiter);
        shot.fail(std::make_exception_ptr(std::runtime_error("disk full")));
        QTRY_COMPARE(waiter.resumes, 1);
        QCOMPARE(waiter.error, QStringLiteral("disk full"));
    }

    // The owner of the producing end goes away without an answer (a window closed under a
    // dialog, a worker dropping its queue): the waiter hears nothing, later, exactly once.
    void droppedOneShotGivesNothingOnALaterTurn() {
        Waiter waiter;
        {
            OneShot<int> shot;
            auto copy = shot;
            receive(shot.result(), waiter);
        }
        QCOMPARE(waiter.resumes, 0);  // not inside the destructor
        QTRY_COMPARE(waiter.resumes, 1);
        QCOMPARE(waiter.value, std::nullopt);
        QVERIFY(waiter.error.isEmpty());
    }

    void waiterDestroyedWhileSuspendedIsNotResumed() {
        OneShot<int> shot;
        bool resumed = false;
        Owned owned = awaitOwned(shot.result(), resumed);
        owned.handle.destroy();
        shot.complete(3);
        QCoreApplication::processEvents();
        QVERIFY(!resumed);
    }
};

QTEST_GUILESS_MAIN(OneShotTest)
#include "one_shot_test.moc"
