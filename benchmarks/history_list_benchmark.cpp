// The dictation list with 1,000 stored rows in a real SQLite file: how long the first list takes
// to show, and for one more row the three steps from its insert to a laid-out list: the insert,
// the database stream's new list reaching the view (which then places the one new tile), and
// the layout. Run under a display (scripts/with-test-env) or with QT_QPA_PLATFORM=offscreen.
#include "parlo_app/blocs/recordings/recordings_bloc.h"
#include "parlo_app/pages/history/history_sliver_list.h"
#include "parlo_app/pages/history/recording_tile.h"
#include "tamber_components/theme.h"
#include "tamber_utils/storage/file_store.h"
#include "tamber_utils/testing/wait_for.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace parlo;
using namespace std::chrono_literals;

namespace {

constexpr int kRows = 1000;
constexpr int kRounds = 10;

struct Steps {
    double shown = 0;
    double laidOut = 0;
};

// Runs the event loop until the list has shown `count` rows and its window has laid them out.
Steps waitShown(HistorySliverList& list, int count, QElapsedTimer& clock) {
    QEventLoop loop;
    const auto connection = QObject::connect(&list, &HistorySliverList::shown, &loop,
                                             [&loop, count](int shown) {
                                                 if (shown == count) {
                                                     loop.quit();
                                                 }
                                             });
    if (list.tiles().size() != count) {
        loop.exec();
    }
    QObject::disconnect(connection);
    Steps steps;
    steps.shown = clock.nsecsElapsed() / 1e6;
    list.window()->layout()->activate();
    QCoreApplication::processEvents();
    steps.laidOut = clock.nsecsElapsed() / 1e6 - steps.shown;
    return steps;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Recording insert(AppDatabase& database, const AppSession& session, int index) {
    const RecordingId id = RecordingId::generate();
    return tamber::testing::waitFor(
        database.recordingsDao().insertRecording(RecordingsTableCompanion::insert(
            CloudRecordingId(id.id()), session.id, QStringLiteral("m1"),
            QStringLiteral("Diktat Nummer %1: ein Satz, wie ihn jemand diktiert.").arg(index),
            RecordingStatus::waiting, RecordingFileType::flac, 1500ms, id)));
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
    for (int i = 0; i < kRows; ++i) {
        insert(database, session, i);
    }
    RecordingsBloc bloc(database, files, session);
    auto* content = new QWidget;
    tamber::BlocProvider<RecordingsBloc> window(&bloc, content);
    auto* layout = new QVBoxLayout(content);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    window.resize(450, 600);
    window.show();

    QElapsedTimer clock;
    clock.start();
    auto* list = new HistorySliverList(std::nullopt, content);
    scroll->setWidget(list);
    const Steps first = waitShown(*list, kRows, clock);

    QList<double> inserts;
    QList<double> streams;
    QList<double> layouts;
    for (int round = 0; round < kRounds; ++round) {
        clock.start();
        insert(database, session, kRows + round);
        const double inserted = clock.nsecsElapsed() / 1e6;
        clock.start();
        const Steps steps = waitShown(*list, kRows + round + 1, clock);
        inserts.append(inserted);
        streams.append(steps.shown);
        layouts.append(steps.laidOut);
    }
    std::printf("first list of %d rows: shown %.1f ms, laid out %.1f ms later\n", kRows,
                first.shown, first.laidOut);
    std::printf("one more row (medians of %d): insert %.1f ms, stream to shown %.1f ms, "
                "layout %.1f ms\n",
                kRounds, median(inserts), median(streams), median(layouts));
    return 0;
}
