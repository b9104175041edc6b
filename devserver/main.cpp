#include "devserver/dev_server.h"
#include "devserver/request_log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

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
    const QCommandLineOption transcriptOption(
        QStringLiteral("transcript"), QStringLiteral("Text every transcription answers with."),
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
    parser.addOption(databaseOption);
    parser.addOption(requestLogOption);
    parser.addOption(portOption);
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

    // Outlives the server, whose signal writes to it.
    parlo::devserver::RequestLogFile requestLog;
    parlo::devserver::DevServer server(parser.value(transcriptOption));
    server.service().setSessionLifetimeSeconds(lifetime);
    if (parser.isSet(databaseOption)) {
        QString error;
        if (!server.service().openDatabase(parser.value(databaseOption), &error)) {
            std::fprintf(stderr, "Cannot use the database: %s\n", qPrintable(error));
            return 1;
        }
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
