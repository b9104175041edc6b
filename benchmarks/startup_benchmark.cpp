// Start of the real program to the first painted frame of its window (the loading view while
// the stored session is read), to the first paint of its signed-out overview, and its resident
// memory then, beside a bare Qt Widgets window's first frame measured the same way in the same
// run. Each start gets a fresh HOME. Run inside scripts/with-test-env (a display and a
// session bus); arguments: the parlo program, the bare window program, optionally the number
// of starts (default 10).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Start {
    double milliseconds;  // the first frame
    double viewMilliseconds;  // the first usable view; the first frame where there is no other
    qint64 residentKiB;
    qint64 anonymousKiB;  // the resident part that is the process's own, not shared files
};

qint64 statusKiB(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':')) {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Starts `program` and waits for its "first-frame" line and, when `view` is set, its
// "first-view" line (the events themselves, no polling).
std::optional<Start> measure(const QString& program, bool view) {
    QTemporaryDir home;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("PARLO_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    // Signed out, nothing is asked of the backend; a closed port keeps it that way.
    environment.insert(QStringLiteral("PARLO_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);

    QEventLoop loop;
    std::optional<double> frame;
    std::optional<double> shownView;
    std::optional<Start> result;
    QElapsedTimer clock;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            const double at = clock.nsecsElapsed() / 1e6;
            if (line == "first-frame" && !frame) {
                frame = at;
            } else if (line == "first-view" && !shownView) {
                shownView = at;
            }
            if (frame && (shownView || !view) && !result) {
                result = Start{*frame, shownView.value_or(*frame),
                               statusKiB(process.processId(), "VmRSS"),
                               statusKiB(process.processId(), "RssAnon")};
                loop.quit();
            }
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);  // a start that never paints
    clock.start();
    process.start(program, {});
    loop.exec();
    process.kill();
    process.waitForFinished();
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: startup_benchmark PARLO BARE_WINDOW [STARTS]\n");
        return 2;
    }
    const int starts = arguments.size() > 3 ? arguments[3].toInt() : 10;
    std::vector<double> parloMs, parloViewMs, bareMs, parloKiB, bareKiB, parloAnonKiB, bareAnonKiB;
    // Alternating starts share whatever the machine is doing.
    for (int i = 0; i < starts; ++i) {
        const auto bare = measure(arguments[2], false);
        const auto parlo = measure(arguments[1], true);
        if (!bare || !parlo) {
            std::fprintf(stderr, "a start did not paint within 30 s\n");
            return 1;
        }
        bareMs.push_back(bare->milliseconds);
        bareKiB.push_back(double(bare->residentKiB));
        bareAnonKiB.push_back(double(bare->anonymousKiB));
        parloMs.push_back(parlo->milliseconds);
        parloViewMs.push_back(parlo->viewMilliseconds);
        parloKiB.push_back(double(parlo->residentKiB));
        parloAnonKiB.push_back(double(parlo->anonymousKiB));
    }
    QTextStream out(stdout);
    out << "starts: " << starts << " each (medians)\n";
    out << QStringLiteral("bare Qt window: first frame %1 ms, resident %2 MB (own %3 MB)\n")
               .arg(median(bareMs), 0, 'f', 1)
               .arg(median(bareKiB) / 1024.0, 0, 'f', 1)
               .arg(median(bareAnonKiB) / 1024.0, 0, 'f', 1);
    out << QStringLiteral("parlo signed out: first frame %1 ms (%2x the bare window), "
                          "overview shown %3 ms (%4x), resident %5 MB (own %6 MB)\n")
               .arg(median(parloMs), 0, 'f', 1)
               .arg(median(parloMs) / median(bareMs), 0, 'f', 2)
               .arg(median(parloViewMs), 0, 'f', 1)
               .arg(median(parloViewMs) / median(bareMs), 0, 'f', 2)
               .arg(median(parloKiB) / 1024.0, 0, 'f', 1)
               .arg(median(parloAnonKiB) / 1024.0, 0, 'f', 1);
    return 0;
}
