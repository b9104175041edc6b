// Latency of the native tools input paths, through the real plug-in loaded by the host:
//   key: XTest key press -> KeyCodeEvent in the application's stream (needs DISPLAY);
//   report: report written into a fixture hidraw FIFO -> UsbHidReportEvent in the application;
//   stop: Stop() of a report listener whose device sends nothing.
// Run inside scripts/with-test-env: native_tools_input_benchmark <plugin folder>
#include "parlo_native_tools/client/native_tools_client.h"
#include "parlo_native_tools/plugin/linux/hid_service_linux.h"
#include "parlo_native_tools/plugin/tests/hid_fixture.h"
#include "platform_channels/host/plugin_host.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace parlo_native_tools;

namespace {

// Runs the event loop, blocking until events arrive, until `done` holds (at most 2 s).
template <typename Predicate>
void waitUntil(Predicate done) {
    QElapsedTimer limit;
    limit.start();
    // The 50 ms timer makes WaitForMoreEvents return at least that often, so the 2 s limit is
    // checked even when no event comes; after 2 s the loop returns whether or not `done` holds.
    QTimer wake;  // bounds each blocking wait
    wake.start(50);
    while (!done() && limit.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Takes the samples by value so sorting leaves the caller's vector alone; with 100 samples the
// median is index 50 and p90 index 90, with 30 samples index 15 and 27, and every index assumes at
// least one sample.
void print(const char* name, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-8s n=%zu median=%.3f ms p90=%.3f ms max=%.3f ms\n", name, ms.size(),
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <plugin folder>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "needs an X display (DISPLAY)\n");
        return 1;
    }
    // The fixture's node and the two environment variables point the HID service at the fixture's
    // sysfs and dev trees; both are set before the plug-in is loaded.
    testing::HidFixture fixture;
    fixture.AddHidraw(0, "0003:00000911:00000C1C");
    qputenv("PARLO_HID_SYSFS_ROOT", QByteArray::fromStdString(fixture.sysfs()));
    qputenv("PARLO_HID_DEV_ROOT", QByteArray::fromStdString(fixture.dev()));
    platform_channels::PluginHost host;
    QString error;
    if (!host.loadPlugin(QString::fromLocal8Bit(argv[1]) + "/parlo_native_tools_plugin",
                         "ParloNativeToolsPluginCApiRegisterWithRegistrar", &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ChannelParloNativeToolsPlatform platform(&host);
    // One clock serves all three sections: the listener callbacks stamp `arrived` with it, and
    // each sample is that stamp minus `start` in nanoseconds, divided by 1e6 for milliseconds.
    QElapsedTimer clock;
    clock.start();

    {
        qint64 arrived = 0;
        int events = 0;
        // The subscription lives until the end of this block; its callback keeps only the latest
        // arrival time and a running count.
        auto subscription = platform.listenHotkeys({65}).listen([&](const KeyCodeEvent&) {
            arrived = clock.nsecsElapsed();
            ++events;
        });
        const KeyCode a = XKeysymToKeycode(display, XK_a);
        // XFlush sends the faked event at once instead of leaving it in Xlib's output buffer until
        // some later call.
        const auto tap = [&](bool down) {
            XTestFakeKeyEvent(display, a, down, CurrentTime);
            XFlush(display);
        };
        (void)QTest::qWaitFor([&] {
            tap(true);
            tap(false);
            return events > 0;
        });
        // Events from the warm-up taps still under way arrive in this pause instead of being
        // counted as a timed press.
        QTest::qWait(200);
        std::vector<double> latencies;
        for (int i = 0; i < 100; ++i) {
            const int before = events;
            const qint64 start = clock.nsecsElapsed();
            tap(true);
            waitUntil([&] { return events > before; });
            latencies.push_back((arrived - start) / 1e6);
            // Only the press is timed; the release also waits for its own event, so the next press
            // starts with no event pending.
            tap(false);
            waitUntil([&] { return events > before + 1; });
        }
        print("key", latencies);
    }

    {
        qint64 arrived = 0;
        int events = 0;
        // 2321 and 3100 are 0x911 and 0xC1C, the two hex fields of the fixture's id string, so the
        // listener is given the same numbers as that node.
        auto subscription =
            platform.listenUsbHidReports(2321, 3100).listen([&](const UsbHidReportEvent&) {
                arrived = clock.nsecsElapsed();
                ++events;
            });
        int device = -1;
        (void)QTest::qWaitFor([&] {
            return (device = testing::HidFixture::OpenPeer(fixture.HidrawNode(0), O_WRONLY)) >= 0;
        });
        const uint8_t report[9] = {1, 0, 0x20, 0, 0, 0, 0, 0, 0};
        std::vector<double> latencies;
        for (int i = 0; i < 100; ++i) {
            const int before = events;
            const qint64 start = clock.nsecsElapsed();
            // A short or failed write ends the whole program with status 1.
            if (write(device, report, sizeof(report)) != sizeof(report)) {
                return 1;
            }
            waitUntil([&] { return events > before; });
            latencies.push_back((arrived - start) / 1e6);
        }
        close(device);
        print("report", latencies);
    }

    {
        os::LinuxHidService service(os::HidPaths{fixture.sysfs(), fixture.dev()});
        std::vector<double> durations;
        for (int i = 0; i < 30; ++i) {
            // Each iteration builds a fresh listener; the wait cycles 0, 30, 60, 90, 120 ms, so
            // each delay is used six times in 30 rounds.
            auto listener = service.CreateReportListener();
            listener->Start(2321, 3100, [](const uint8_t*, size_t) {});
            QTest::qWait(i % 5 * 30);  // stop at different points of the reader's wait
            const qint64 start = clock.nsecsElapsed();
            // Only Stop() is timed; the listener is destroyed at the end of the iteration, outside
            // the measurement.
            listener->Stop();
            durations.push_back((clock.nsecsElapsed() - start) / 1e6);
        }
        print("stop", durations);
    }
    XCloseDisplay(display);
    return 0;
}
