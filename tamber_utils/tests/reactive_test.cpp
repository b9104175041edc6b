#include "tamber_utils/async/unawaited.h"
#include "tamber_utils/reactive/data_subject.h"
#include "tamber_utils/reactive/observe.h"
#include "tamber_utils/reactive/selected_value.h"
#include "tamber_utils/reactive/stream.h"
#include "tamber_utils/utils/if_not_null.h"

#include <QCoroTimer>
#include <QHash>
#include <QTest>

#include <optional>
#include <stdexcept>

using namespace tamber;

namespace {

// Lets every delivery that is already queued run.
void drainEventLoop() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

}  // namespace

class ReactiveTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void seededNullIsValueAndFirstEvent() {
        DataSubject<std::optional<int>> subject(std::nullopt);
        QCOMPARE(subject.value(), std::nullopt);
        QList<std::optional<int>> received;
        auto subscription = subject.listen([&](const auto& v) { received.append(v); });
        QVERIFY(received.isEmpty());  // never synchronously
        drainEventLoop();
        QCOMPARE(received, (QList<std::optional<int>>{std::nullopt}));
    }

    void deliversLaterInAddOrderWithoutFilteringRepeats() {
        DataSubject<int> subject(0);
        QList<int> received;
        auto subscription = subject.listen([&](int v) { received.append(v); });
        subject.add(1);
        QCOMPARE(subject.value(), 1);  // readable before delivery
        subject.add(1);
        subject.add(2);
        QVERIFY(received.isEmpty());
        drainEventLoop();
        QCOMPARE(received, (QList<int>{0, 1, 1, 2}));
    }

    void subscriberBetweenAddAndDeliveryGetsThatValueOnce() {
        DataSubject<int> subject(0);
        QList<int> early;
        QList<int> late;
        auto first = subject.listen([&](int v) { early.append(v); });
        drainEventLoop();
        subject.add(5);
        auto second = subject.listen([&](int v) { late.append(v); });
        subject.add(6);
        drainEventLoop();
        QCOMPARE(early, (QList<int>{0, 5, 6}));
        QCOMPARE(late, (QList<int>{5, 6}));
    }

    void cancelledAndClosedSubscriptionsStopReceiving() {
        DataSubject<int> subject(0);
        QList<int> received;
        int doneCount = 0;
        auto subscription =
            subject.listen([&](int v) { received.append(v); }, [&] { ++doneCount; });
        subject.add(1);
        subscription.cancel();  // the pending delivery must not arrive
        drainEventLoop();
        QVERIFY(received.isEmpty());

        auto other = subject.listen([&](int v) { received.append(v); }, [&] { ++doneCount; });
        drainEventLoop();
        subject.close();
        subject.add(2);
        drainEventLoop();
        QCOMPARE(received, (QList<int>{1}));
        QCOMPARE(doneCount, 1);
        QCOMPARE(subject.value(), 1);
    }

    void subscriptionEndsWithItsOwner() {
        DataSubject<int> subject(0);
        QList<int> received;
        auto owner = std::make_unique<QObject>();
        observe(owner.get(), subject, [&](int v) { received.append(v); });
        QCOMPARE(received, (QList<int>{0}));  // current value at once
        drainEventLoop();
        subject.add(3);
        owner.reset();
        drainEventLoop();
        QCOMPARE(received, (QList<int>{0, 0}));
    }

    void observeBothStartsFromCurrentPairAndFollowsEitherSide() {
        DataSubject<int> numbers(1);
        DataSubject<QString> names(QStringLiteral("a"));
        QStringList seen;
        QObject owner;
        observeBoth(&owner, numbers, names,
                    [&](int n, const QString& s) { seen.append(QString::number(n) + s); });
        QCOMPARE(seen, QStringList{QStringLiteral("1a")});
        drainEventLoop();
        numbers.add(2);
        drainEventLoop();
        names.add(QStringLiteral("b"));
        drainEventLoop();
        QCOMPARE(seen.last(), QStringLiteral("2b"));
        QVERIFY(seen.contains(QStringLiteral("2a")));
    }

    void streamRunsHooksAndKeepsListeningAfterErrors() {
        int listens = 0;
        int cancels = 0;
        StreamController<int> controller([&] { ++listens; }, [&] { ++cancels; });
        QList<int> data;
        QStringList errors;
        bool done = false;
        controller.add(0);  // nobody listens yet: dropped
        auto subscription = controller.stream().listen(
            [&](int v) { data.append(v); },
            [&](std::exception_ptr e) { errors.append(describeError(e)); }, [&] { done = true; });
        QCOMPARE(listens, 1);
        controller.add(1);
        controller.addError(std::make_exception_ptr(std::runtime_error("boom")));
        controller.add(2);
        controller.close();
        drainEventLoop();
        QCOMPARE(data, (QList<int>{1, 2}));
        QCOMPARE(errors, QStringList{QStringLiteral("boom")});
        QVERIFY(done);
        QCOMPARE(cancels, 1);
    }

    void lastCancelRunsCancelHook() {
        int cancels = 0;
        StreamController<int> controller({}, [&] { ++cancels; });
        auto a = controller.stream().listen([](int) {});
        auto b = controller.stream().listen([](int) {});
        a.cancel();
        QCOMPARE(cancels, 0);
        b.cancel();
        QCOMPARE(cancels, 1);
        QVERIFY(!controller.hasListener());
    }

    // Values are converted, errors mapped, and a conversion that throws becomes an error
    // without ending the stream.
    void mapConvertsValuesAndErrors() {
        StreamController<int> controller;
        QStringList data;
        QStringList errors;
        bool done = false;
        auto subscription =
            controller.stream()
                .map(
                    [](int v) {
                        if (v < 0) {
                            throw std::invalid_argument("negative");
                        }
                        return QString::number(v * 2);
                    },
                    [](std::exception_ptr e) {
                        return std::make_exception_ptr(
                            std::runtime_error(("mapped " + describeError(e)).toStdString()));
                    })
                .listen([&](const QString& v) { data.append(v); },
                        [&](std::exception_ptr e) { errors.append(describeError(e)); },
                        [&] { done = true; });
        controller.add(1);
        controller.addError(std::make_exception_ptr(std::runtime_error("boom")));
        controller.add(-1);
        controller.add(3);
        controller.close();
        QTRY_VERIFY(done);
        QCOMPARE(data, (QStringList{QStringLiteral("2"), QStringLiteral("6")}));
        QCOMPARE(errors, (QStringList{QStringLiteral("mapped boom"), QStringLiteral("negative")}));
    }

    // The mapped stream listens upstream from its first listener to its last, and what it made
    // (the upstream subscription, the converter) is gone once the last listener cancels.
    void mapHoldsUpstreamOnlyWhileListened() {
        int listens = 0;
        int cancels = 0;
        StreamController<int> controller([&] { ++listens; }, [&] { ++cancels; });
        auto converterState = std::make_shared<int>(10);
        const std::weak_ptr<int> converterAlive = converterState;
        auto mapped =
            controller.stream().map([converterState](int v) { return v + *converterState; });
        converterState.reset();
        QCOMPARE(listens, 0);

        QList<int> received;
        auto first = mapped.listen([&](int v) { received.append(v); });
        auto second = mapped.listen([&](int v) { received.append(v); });
        QCOMPARE(listens, 1);
        mapped = controller.stream().map([](int v) { return v; });  // nobody holds the first now
        controller.add(1);
        QTRY_COMPARE(received, (QList<int>{11, 11}));
        first.cancel();
        QCOMPARE(cancels, 0);
        second.cancel();
        QCOMPARE(cancels, 1);
        QVERIFY(!controller.hasListener());
        drainEventLoop();
        QVERIFY(converterAlive.expired());

        // A later listener starts upstream again.
        auto third = mapped.listen([](int) {});
        QCOMPARE(listens, 2);
    }

    void selectedValueEqualityHashAndText() {
        using Selected = SelectedValue<std::optional<QString>>;
        const Selected none{std::nullopt};
        QVERIFY(none == Selected{std::nullopt});
        QVERIFY(!(none == Selected{QStringLiteral("mic")}));
        QVERIFY(Selected{QStringLiteral("mic")} == Selected{QStringLiteral("mic")});
        // A missing wrapper is a different thing from a wrapper holding null.
        QVERIFY(std::optional<Selected>(none) != std::optional<Selected>());
        QCOMPARE(qHash(Selected{QStringLiteral("mic")}),
                 qHash(std::optional<QString>(QStringLiteral("mic"))));
        QCOMPARE(none.toString(), QStringLiteral("SelectedValue(value: null)"));
        QCOMPARE(Selected{QStringLiteral("mic")}.toString(),
                 QStringLiteral("SelectedValue(value: mic)"));
    }

    void ifNotNullSkipsTransformForNull() {
        int calls = 0;
        const auto twice = [&](int v) {
            ++calls;
            return v * 2;
        };
        QCOMPARE(Utils::ifNotNull(std::optional<int>(), twice), std::nullopt);
        QCOMPARE(calls, 0);
        QCOMPARE(Utils::ifNotNull(std::optional<int>(4), twice), std::optional<int>(8));
        QCOMPARE(calls, 1);
    }

    void unawaitedErrorReachesHandler() {
        QStringList reported;
        setUncaughtErrorHandler([&](std::exception_ptr e, const QString& context) {
            reported.append(context + QLatin1Char(':') + describeError(e));
        });
        auto failing = []() -> QCoro::Task<> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw std::runtime_error("late failure");
        };
        unawaited(failing(), QStringLiteral("loader"));
        QVERIFY(reported.isEmpty());
        QTRY_COMPARE(reported, QStringList{QStringLiteral("loader:late failure")});
        setUncaughtErrorHandler({});
    }
};

QTEST_MAIN(ReactiveTest)
#include "reactive_test.moc"
