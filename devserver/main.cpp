#include "devserver/dev_server.h"
#include "devserver/fault_table.h"
#include "devserver/request_log.h"
#include "devserver/speech/pocketsphinx_engine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {
// Guessing the key of a test run must not be practical.
constexpr qsizetype kMinControlKeyLength = 16;
}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("parlo-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local auth service and transcription backend for running and testing Parlo. "
        "Listens on 127.0.0.1 and prints its base URL; set PARLO_BACKEND_URL to it."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port; 0 picks a free one."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption engineOption(
        QStringLiteral("engine"),
        QStringLiteral("How uploads are transcribed: \"pocketsphinx\" recognises English speech "
                       "(the default when its model is installed), \"fixed\" answers every "
                       "upload with the --transcript text."),
        QStringLiteral("engine"));
    const QCommandLineOption modelDirOption(
        QStringLiteral("model-dir"),
        QStringLiteral("Folder of the pocketsphinx models (holding en-us/)."),
        QStringLiteral("folder"), parlo::devserver::PocketsphinxEngine::defaultModelDir());
    const QCommandLineOption transcriptOption(
        QStringLiteral("transcript"),
        QStringLiteral("Text every transcription answers with; selects --engine fixed."),
        QStringLiteral("text"), QStringLiteral("Dies ist ein Test."));
    const QCommandLineOption lifetimeOption(QStringLiteral("session-lifetime"),
                                            QStringLiteral("Session lifetime in seconds."),
                                            QStringLiteral("seconds"), QStringLiteral("604800"));
    const QCommandLineOption databaseOption(
        QStringLiteral("database"),
        QStringLiteral("SQLite file for users, sessions and uploads; memory only without it."),
        QStringLiteral("file"));
    const QCommandLineOption requestLogOption(
        QStringLiteral("request-log"),
        QStringLiteral("Appends one JSON object per request to this file (JSON Lines): time, "
                       "method, path, query names, status and an upload's text fields; never "
                       "query values, headers, passwords, tokens or audio."),
        QStringLiteral("file"));
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("Fails requests to one exact path. PATH=STATUS answers that status "
                       "(400-599) with {\"message\": \"Injected fault\"}, PATH=delay:MS answers "
                       "late, PATH=STATUS,delay:MS does both; \"POST PATH=...\" only for that "
                       "method. Repeatable."),
        QStringLiteral("fault"));
    const QCommandLineOption controlKeyOption(
        QStringLiteral("control-key"),
        QStringLiteral("Turns on /__devserver/faults (GET lists, POST {\"path\", \"method\", "
                       "\"status\", \"delay_ms\"} adds, DELETE clears) for requests with this "
                       "key (at least %1 characters) in the X-Devserver-Control header.")
            .arg(kMinControlKeyLength),
        QStringLiteral("key"));
    const parlo::devserver::HttpServer::Options defaults;
    const QCommandLineOption idleTimeoutOption(
        QStringLiteral("idle-timeout"),
        QStringLiteral("Seconds a connection may go without progress: a request not complete "
                       "by then is answered 408, an idle connection is closed."),
        QStringLiteral("seconds"),
        QString::number(
            std::chrono::duration_cast<std::chrono::seconds>(defaults.idleTimeout).count()));
    const QCommandLineOption maxConnectionsOption(
        QStringLiteral("max-connections"),
        QStringLiteral("Open connections at most; further ones are closed at once."),
        QStringLiteral("count"), QString::number(defaults.maxConnections));
    const QCommandLineOption maxBodyOption(
        QStringLiteral("max-body-size"),
        QStringLiteral("Largest request body in bytes; larger ones are refused with 413."),
        QStringLiteral("bytes"), QString::number(defaults.maxBodyBytes));
    const QCommandLineOption releaseVersionOption(
        QStringLiteral("release-version"),
        QStringLiteral("Announces a release with this build version in the update feed "
                       "(/releases/appcast/appcast-windows-msix.xml); no feed without it."),
        QStringLiteral("version"));
    const QCommandLineOption releaseShortVersionOption(
        QStringLiteral("release-short-version"),
        QStringLiteral("The version people see of the announced release."),
        QStringLiteral("version"));
    const QCommandLineOption releasePackageOption(
        QStringLiteral("release-package"),
        QStringLiteral("File served as the release's package; a small text without it."),
        QStringLiteral("file"));
    const QCommandLineOption releaseKeyOption(
        QStringLiteral("release-signing-key"),
        QStringLiteral("File holding the 32-byte ed25519 seed (raw or base64) the package is "
                       "signed with; a fresh key without it. The public key is printed."),
        QStringLiteral("file"));
    const QCommandLineOption releaseSignatureOption(
        QStringLiteral("release-signature"),
        QStringLiteral("Base64 signature put into the feed instead of the real one."),
        QStringLiteral("base64"));
    const QCommandLineOption crashKeyOption(
        QStringLiteral("crash-project-key"),
        QStringLiteral("Accepts crash reports (POST /crash-reports) only with this key in "
                       "X-Parlo-Project-Key; any non-empty key without it."),
        QStringLiteral("key"));
    const QCommandLineOption crashFolderOption(
        QStringLiteral("crash-reports"),
        QStringLiteral("Folder where each accepted crash report is stored as a file."),
        QStringLiteral("folder"));
    parser.addOption(releaseVersionOption);
    parser.addOption(releaseShortVersionOption);
    parser.addOption(releasePackageOption);
    parser.addOption(releaseKeyOption);
    parser.addOption(releaseSignatureOption);
    parser.addOption(crashKeyOption);
    parser.addOption(crashFolderOption);
    parser.addOption(databaseOption);
    parser.addOption(idleTimeoutOption);
    parser.addOption(maxConnectionsOption);
    parser.addOption(maxBodyOption);
    parser.addOption(requestLogOption);
    parser.addOption(faultOption);
    parser.addOption(controlKeyOption);
    parser.addOption(portOption);
    parser.addOption(engineOption);
    parser.addOption(modelDirOption);
    parser.addOption(transcriptOption);
    parser.addOption(lifetimeOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    bool lifetimeOk = false;
    const qint64 lifetime = parser.value(lifetimeOption).toLongLong(&lifetimeOk);
    if (!portOk || port > 65535 || !lifetimeOk || lifetime <= 0) {
        std::fprintf(stderr, "Invalid --port or --session-lifetime\n");
        return 2;
    }
    parlo::devserver::HttpServer::Options httpOptions;
    bool idleTimeoutOk = false;
    bool maxConnectionsOk = false;
    bool maxBodyOk = false;
    const qint64 idleSeconds = parser.value(idleTimeoutOption).toLongLong(&idleTimeoutOk);
    httpOptions.maxConnections = parser.value(maxConnectionsOption).toInt(&maxConnectionsOk);
    httpOptions.maxBodyBytes = parser.value(maxBodyOption).toLongLong(&maxBodyOk);
    if (!idleTimeoutOk || idleSeconds <= 0 || idleSeconds > 24 * 3600 || !maxConnectionsOk ||
        httpOptions.maxConnections <= 0 || !maxBodyOk || httpOptions.maxBodyBytes < 0 ||
        httpOptions.maxBodyBytes > (qint64(1) << 40)) {
        std::fprintf(stderr, "Invalid --idle-timeout, --max-connections or --max-body-size\n");
        return 2;
    }
    httpOptions.idleTimeout = std::chrono::seconds(idleSeconds);
    // Room for two bodies of the largest size, and never less than the default.
    httpOptions.maxBufferedBodyBytes =
        std::max(defaults.maxBufferedBodyBytes, 2 * httpOptions.maxBodyBytes);
    QList<parlo::devserver::Fault> faults;
    for (const QString& text : parser.values(faultOption)) {
        QString error;
        const auto fault = parlo::devserver::parseFault(text, &error);
        if (!fault) {
            std::fprintf(stderr, "Invalid --fault %s: %s\n", qPrintable(text), qPrintable(error));
            return 2;
        }
        faults.append(*fault);
    }
    const QByteArray controlKey = parser.value(controlKeyOption).toUtf8();
    if (parser.isSet(controlKeyOption) && controlKey.size() < kMinControlKeyLength) {
        std::fprintf(stderr, "The --control-key must have at least %d characters\n",
                     int(kMinControlKeyLength));
        return 2;
    }

    // A given --transcript asks for that answer: it selects the fixed engine unless told otherwise.
    const QString engineName = parser.isSet(transcriptOption) && !parser.isSet(engineOption)
                                   ? QStringLiteral("fixed")
                                   : parser.value(engineOption);
    if (!engineName.isEmpty() && engineName != QLatin1String("pocketsphinx") &&
        engineName != QLatin1String("fixed")) {
        std::fprintf(stderr, "Invalid --engine %s: pocketsphinx or fixed\n",
                     qPrintable(engineName));
        return 2;
    }
    // The model is loaded here, once; requests only decode and recognise.
    std::unique_ptr<parlo::devserver::TranscriptionEngine> engine;
    if (engineName != QLatin1String("fixed")) {
        QString error;
        engine = parlo::devserver::PocketsphinxEngine::load(parser.value(modelDirOption), &error);
        if (!engine && !engineName.isEmpty()) {
            std::fprintf(stderr, "Cannot start the speech engine: %s\n", qPrintable(error));
            return 1;
        }
        if (!engine) {
            std::fprintf(stderr,
                         "No speech recognition (%s); every upload is answered with "
                         "the --transcript text\n",
                         qPrintable(error));
        }
    }
    if (!engine) {
        engine =
            std::make_unique<parlo::devserver::FixedTextEngine>(parser.value(transcriptOption));
    }

    // Outlives the server, whose signal writes to it.
    parlo::devserver::RequestLogFile requestLog;
    parlo::devserver::DevServer server(std::move(engine));
    server.service().setSessionLifetimeSeconds(lifetime);
    server.http().setOptions(httpOptions);
    for (const parlo::devserver::Fault& fault : faults) {
        server.faults().add(fault);
    }
    server.setControlKey(controlKey);
    if (parser.isSet(databaseOption)) {
        QString error;
        if (!server.service().openDatabase(parser.value(databaseOption), &error)) {
            std::fprintf(stderr, "Cannot use the database: %s\n", qPrintable(error));
            return 1;
        }
    }
    if (parser.isSet(releaseKeyOption)) {
        QFile file(parser.value(releaseKeyOption));
        QByteArray seed = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (seed.size() != 32) {
            seed = QByteArray::fromBase64(seed.trimmed());
        }
        if (!server.releases().setSigningSeed(seed)) {
            std::fprintf(stderr, "The --release-signing-key is not a 32-byte ed25519 seed\n");
            return 2;
        }
    }
    if (parser.isSet(releaseVersionOption)) {
        parlo::devserver::ReleaseFeed::Release release;
        release.version = parser.value(releaseVersionOption);
        release.shortVersion = parser.value(releaseShortVersionOption);
        if (parser.isSet(releasePackageOption)) {
            QFile file(parser.value(releasePackageOption));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "Cannot read the --release-package\n");
                return 1;
            }
            release.package = file.readAll();
        } else {
            release.package = "Parlo " + release.version.toUtf8() + " test package\n";
        }
        if (parser.isSet(releaseSignatureOption)) {
            release.signature =
                QByteArray::fromBase64(parser.value(releaseSignatureOption).toLatin1());
        }
        server.releases().setRelease(release);
        std::fprintf(stderr, "Release signing public key (base64): %s\n",
                     server.releases().publicKey().toBase64().constData());
    }
    server.crashReports().setProjectKey(parser.value(crashKeyOption).toUtf8());
    if (parser.isSet(crashFolderOption) &&
        !server.crashReports().setFolder(parser.value(crashFolderOption))) {
        std::fprintf(stderr, "Cannot use the --crash-reports folder\n");
        return 1;
    }
    if (parser.isSet(requestLogOption)) {
        QString error;
        if (!requestLog.open(parser.value(requestLogOption), &error)) {
            std::fprintf(stderr, "Cannot open the request log: %s\n", qPrintable(error));
            return 1;
        }
        QObject::connect(&server, &parlo::devserver::DevServer::requestLogged, &server,
                         [&requestLog](const QJsonObject& entry) { requestLog.write(entry); });
    }
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    QTextStream(stdout) << server.baseUrl() << Qt::endl;
    return app.exec();
}
