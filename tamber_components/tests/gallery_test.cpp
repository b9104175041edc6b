/*
 * Drives a data-driven Qt test over every gallery screen. The data function expands each name from
 * gallery::screenNames() into four rows: light or dark, German or English. The test function
 * builds, shows, finishes and grabs one window per row. Each grab is written as a PNG to a
 * directory taken from an environment variable, or to a screenshots folder in the working
 * directory when the variable is unset. The file is then read back and sampled for more than one
 * colour. initTestCase runs first, so the kit's style and font are in place before any screen is
 * built.
 */
#include "tamber_components/gallery/gallery.h"

#include <QDir>
#include <QImage>
#include <QTest>

using namespace tamber;

// Renders each gallery screen in both themes and languages into PNG files for people to look
// at; checks only that every image exists and is not blank.
class GalleryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initializeComponents(); }

    void rendersEveryScreen_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("english");
        for (const QString& screen : gallery::screenNames()) {
            for (bool dark : {false, true}) {
                for (bool english : {false, true}) {
                    // Row tags look like "<screen>_dark_en" and match the file name written later,
                    // so a failing row points straight at its image.
                    const QString tag =
                        QStringLiteral("%1_%2_%3")
                            .arg(screen, dark ? "dark" : "light", english ? "en" : "de");
                    QTest::newRow(qPrintable(tag)) << screen << dark << english;
                }
            }
        }
    }

    void rendersEveryScreen() {
        QFETCH(QString, screen);
        QFETCH(bool, dark);
        QFETCH(bool, english);
        const QString dir =
            qEnvironmentVariable("PARLO_SCREENSHOT_DIR", QDir::currentPath() + "/screenshots");
        QVERIFY(QDir().mkpath(dir));
        auto window = gallery::buildScreen(screen, dark ? Brightness::dark : Brightness::light,
                                           QLocale(english ? QLocale::English : QLocale::German));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Called only once the window is exposed, and before the grab.
        gallery::finishScreen(screen, window.get());
        QTest::qWait(50);  // let layouts settle before grabbing
        const QImage image = window->grab().toImage();
        const QString path = QStringLiteral("%1/%2_%3_%4.png")
                                 .arg(dir, screen, dark ? "dark" : "light", english ? "en" : "de");
        QVERIFY(image.save(path));
        // Reading the file back checks that what is on disk decodes, not just that save() returned
        // true.
        const QImage saved(path);
        QVERIFY(!saved.isNull());
        // Not blank: more than one colour in the picture.
        const QRgb first = saved.pixel(0, 0);
        bool varied = false;
        // Samples every seventh pixel in both directions against the top-left pixel. A 100×70
        // image gives 15×10 samples, and both loops stop at the first pixel that differs.
        for (int y = 0; y < saved.height() && !varied; y += 7) {
            for (int x = 0; x < saved.width() && !varied; x += 7) {
                varied = saved.pixel(x, y) != first;
            }
        }
        QVERIFY2(varied, qPrintable(path + " is blank"));
    }
};

QTEST_MAIN(GalleryTest)
#include "gallery_test.moc"
