// The dictation list with 1,000 stored rows in a real SQLite file, in a page body drawn from the
// bottom as on the history page: the first showing (stream delivered and shown, laid
// out, painted), one more row from its insert to the list shown, laid out and painted, and a
// scroll from the oldest row to the newest page by page. Beside them, measured in the same run:
// the database stream alone delivering the same change, one tile built, laid out and painted
// on its own, and the window repainted with nothing changed. Waits on the list's `shown`
// signal and the stream's delivery, never by polling. Run under a display
// (scripts/with-test-env) or with QT_QPA_PLATFORM=offscreen.
#include "parlo_app/blocs/recordings/recordings_bloc.h"
#include "parlo_app/pages/history/history_sliver_list.h"
#include "parlo_app/pages/history/recording_tile.h"
#include "tamber_components/page.h"
#include "tamber_components/theme.h"
#include "tamber_utils/reactive/observe.h"
#include "tamber_utils/storage/file_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace parlo;
using namespace std::chrono_literals;

namespace {

constexpr int kRows = 1000;
constexpr int kRounds = 10;

double millis(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Starts an insert without waiting for it; the returned task completes it.
QCoro::Task<Recording> startInsert(AppDatabase& database, const AppSession& session, int index) {
    const RecordingId id = RecordingId::generate();
    return database.recordingsDao().insertRecording(RecordingsTableCompanion::insert(
        CloudRecordingId(id.id()), session.id, QStringLiteral("m1"),
        QStringLiteral("Diktat Nummer %1: ein Satz, wie ihn jemand diktiert.").arg(index),
        RecordingStatus::waiting, RecordingFileType::flac, 1500ms, id));
}

// Runs the event loop until `emitter` signals a list of `count` rows.
template <typename Emitter>
void waitForCount(Emitter* emitter, void (Emitter::*signal)(int), int count,
                  const int& lastCount) {
    if (lastCount == count) {
        return;
    }
    QEventLoop loop;
    const auto connection = QObject::connect(emitter, signal, &loop, [&loop, count](int shown) {
        if (shown == count) {
            loop.quit();
        }
    });
    loop.exec();
    QObject::disconnect(connection);
}

// Relays a stream's list sizes as a signal, so the stream alone can be waited on like the list.
class StreamProbe : public QObject {
    Q_OBJECT
public:
    explicit StreamProbe(const tamber::Stream<QList<Recording>>& stream) {
        tamber::observe(this, stream, [this](const QList<Recording>& rows) {
            last = static_cast<int>(rows.size());
            Q_EMIT delivered(last);
        });
    }
    int last = -1;

Q_SIGNALS:
    void delivered(int count);
};

// Runs the event loop until the page's scroll range follows a change of its content, which
// happens once the layouts from the changed widget up to the scroll area have run; then paints
// the whole window synchronously. Returns the time from `clock`'s start.
double layOutAndPaint(QScrollBar* bar, QWidget* window, const QElapsedTimer& clock) {
    QEventLoop loop;
    const auto connection = QObject::connect(bar, &QScrollBar::rangeChanged, &loop, &QEventLoop::quit);
    // Only a guard against a change that never reaches the scroll range.
    QTimer::singleShot(5000, &loop, [&loop] {
        std::fprintf(stderr, "the scroll range did not change\n");
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(connection);
    window->repaint();
    return millis(clock);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    tamber::initializeComponents();
    QTemporaryDir dir;
    AppDatabase database(DbUtils::openDatabaseFile(dir.filePath(QStringLiteral("app.sqlite"))));
    RecordingFileStore files(
        std::make_shared<tamber::IOFileStore>(tamber::CommonFileStoreOptions{dir.path()}));
    const AppSession session =
        tamber::testing::waitFor(database.appSessionsDao().insertAppSession());
    int stored = 0;
    for (; stored < kRows; ++stored) {
        tamber::testing::waitFor(startInsert(database, session, stored));
    }
    RecordingsBloc bloc(database, files, session);
    auto* content = new QWidget;
    tamber::BlocProvider<RecordingsBloc> window(&bloc, content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // The history page's body: gaps around a width-limited sliver that gets the list.
    auto* sliver = new QWidget;
    auto* sliverLayout = new QVBoxLayout(sliver);
    sliverLayout->setContentsMargins(0, 0, 0, 0);
    // Filled field by field: GCC 12 takes the nested defaults of a braced form for uninitialised
    // in optimised builds.
    tamber::PageContainer::Options options;
    options.header.title = QStringLiteral("Historie");
    options.body = {new tamber::SliverGap(16), sliver, new tamber::SliverGap(16)};
    options.reverse = true;
    auto* page = new tamber::PageContainer(std::move(options), content);
    layout->addWidget(page);
    QScrollArea* scroll = page->scrollArea();
    window.resize(450, 600);
    window.show();
    QCoreApplication::processEvents();

    // The floor: the database stream alone delivering one more row.
    QList<double> streamAlone;
    {
        StreamProbe probe(bloc.recordings(std::nullopt));
        waitForCount(&probe, &StreamProbe::delivered, stored, probe.last);
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            auto insert = startInsert(database, session, stored++);
            waitForCount(&probe, &StreamProbe::delivered, stored, probe.last);
            streamAlone.append(millis(clock));
            tamber::testing::waitFor(std::move(insert));
        }
    }

    QScrollBar* bar = scroll->verticalScrollBar();
    QElapsedTimer clock;
    clock.start();
    auto* list = new HistorySliverList(std::nullopt, sliver);
    int shownCount = -1;
    QObject::connect(list, &HistorySliverList::shown, list,
                     [&shownCount](int count) { shownCount = count; });
    sliverLayout->addWidget(new tamber::LimitedContainer(list, 800, 16, sliver));
    waitForCount(list, &HistorySliverList::shown, stored, shownCount);
    const double firstShown = millis(clock);
    clock.start();
    const double firstPainted = layOutAndPaint(bar, &window, clock);

    QList<double> insertToShown;
    QList<double> shownToPainted;
    for (int round = 0; round < kRounds; ++round) {
        clock.start();
        auto insert = startInsert(database, session, stored++);
        waitForCount(list, &HistorySliverList::shown, stored, shownCount);
        insertToShown.append(millis(clock));
        clock.start();
        shownToPainted.append(layOutAndPaint(bar, &window, clock));
        tamber::testing::waitFor(std::move(insert));
    }

    // The peer: one tile built on its own below the list, laid out and painted.
    QList<double> oneTile;
    {
        const Recording sample = list->tiles().constLast()->recording();
        for (int round = 0; round < kRounds; ++round) {
            clock.start();
            auto* tile = new RecordingTile(sample, sliver);
            sliverLayout->addWidget(new tamber::LimitedContainer(tile, 800, 16, sliver));
            oneTile.append(layOutAndPaint(bar, &window, clock));
            const std::unique_ptr<QLayoutItem> item(sliverLayout->takeAt(1));
            delete item->widget();
            layOutAndPaint(bar, &window, clock);
        }
    }

    // The floor of a step that paints: the same window repainted with nothing changed.
    QList<double> repaints;
    for (int round = 0; round < kRounds; ++round) {
        clock.start();
        window.repaint();
        repaints.append(millis(clock));
    }

    // From the oldest row to the newest, a page at a time, each step painted.
    bar->setValue(0);
    window.repaint();
    QList<double> pageSteps;
    QElapsedTimer whole;
    whole.start();
    while (bar->value() < bar->maximum()) {
        clock.start();
        bar->setValue(bar->value() + bar->pageStep());
        window.repaint();
        pageSteps.append(millis(clock));
    }
    const double scrolled = millis(whole);
    const auto tiles = list->tiles().size();

    std::printf("first list of %d rows: stream delivered and shown %.1f ms, laid out and "
                "painted %.1f ms later\n",
                kRows, firstShown, firstPainted);
    std::printf("one more row (medians of %d): insert -> shown %.2f ms (stream alone %.2f ms), "
                "shown -> laid out and painted %.2f ms; one tile built, laid out and painted on "
                "its own %.2f ms\n",
                kRounds, median(insertToShown), median(streamAlone), median(shownToPainted),
                median(oneTile));
    std::printf("the window repainted with nothing changed (median of %d): %.2f ms\n", kRounds,
                median(repaints));
    std::printf("scroll oldest -> newest: %lld page steps in %.1f ms, median %.2f ms, worst %.2f "
                "ms per step; %lld tiles exist afterwards\n",
                static_cast<long long>(pageSteps.size()), scrolled, median(pageSteps),
                *std::max_element(pageSteps.begin(), pageSteps.end()),
                static_cast<long long>(tiles));
    return 0;
}

#include "history_list_benchmark.moc"
