#include "tamber_utils/bloc/multi_bloc_provider.h"

#include <QLabel>
#include <QTest>

using namespace tamber;

namespace demo {

class CounterBloc : public BlocBase {
    Q_OBJECT
public:
    using BlocBase::BlocBase;
    static CounterBloc& of(const QWidget* context) {
        return BlocProvider<CounterBloc>::of(context);
    }
};

class OtherBloc : public BlocBase {
    Q_OBJECT
public:
    using BlocBase::BlocBase;
};

}  // namespace demo

using demo::CounterBloc;
using demo::OtherBloc;

class BlocProviderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsNearestProviderOfExactlyThatType() {
        CounterBloc outer;
        CounterBloc inner;
        OtherBloc other;
        auto* leaf = new QLabel;
        auto* innerProvider = new BlocProvider<CounterBloc>(&inner, leaf);
        auto* middle = new BlocProvider<OtherBloc>(&other, innerProvider);
        BlocProvider<CounterBloc> root(&outer, middle);

        QCOMPARE(&CounterBloc::of(leaf), &inner);
        QCOMPARE(&BlocProvider<OtherBloc>::of(leaf), &other);
        QCOMPARE(&CounterBloc::of(middle), &outer);  // the inner provider is not its ancestor
    }

    void laterDefinerShadowsEarlierOneOfSameType() {
        CounterBloc first;
        CounterBloc second;
        OtherBloc other;
        auto* leaf = new QLabel;
        MultiBlocProvider nest({BlocDefiner<CounterBloc>{&first}, BlocDefiner<OtherBloc>{&other},
                                BlocDefiner<CounterBloc>{&second}},
                               leaf);
        QCOMPARE(&CounterBloc::of(leaf), &second);
        QCOMPARE(&BlocProvider<OtherBloc>::of(leaf), &other);
        // The first definer is outermost.
        auto* outermost = nest.findChild<BlocProviderBase*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(outermost);
        QCOMPARE(outermost->bloc(), &first);
    }

    void missingProviderFailsWithExplanation() {
        CounterBloc counter;
        auto* leaf = new QLabel;
        BlocProvider<CounterBloc> provider(&counter, leaf);
        try {
            BlocProvider<OtherBloc>::of(leaf);
            QFAIL("lookup should fail");
        } catch (const BlocProviderNotFound& error) {
            QCOMPARE(QString::fromStdString(error.what()),
                     QStringLiteral(
                         "A BlocProvider ancestor with Type BlocProvider<OtherBloc> should be "
                         "given in the widget tree.\nIf this is not true this propably means that "
                         "BlocProvider.of<OtherBloc>(context)\nwas called while no BlocProvider "
                         "with Type of OtherBloc was created in an \nancestor widget."));
        }
    }

    void providerNotifiesOnlyForAnotherInstance() {
        CounterBloc a;
        CounterBloc b;
        BlocProvider<CounterBloc> provider(&a, new QLabel);
        int notifications = 0;
        connect(&provider, &BlocProviderBase::blocChanged, this, [&] { ++notifications; });
        provider.setBloc(&a);
        QCOMPARE(notifications, 0);
        provider.setBloc(&b);
        QCOMPARE(notifications, 1);
        QCOMPARE(provider.bloc(), &b);
    }
};

QTEST_MAIN(BlocProviderTest)
#include "bloc_provider_test.moc"
