#pragma once

// Drives the X11 text target program (x11_text_target.cpp): a separate application with a
// focused text widget, started under xcb, answering commands on its standard input.

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <optional>

namespace quillpost::testing {

// The separate application whose focused text widget receives the insertions.
class TextTarget {
public:
    bool start(const QString& program) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, {});
        return process_.waitForStarted() && readLine(20000) == "ready";
    }
    ~TextTarget() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    QString command(const QString& line) {
        process_.write((line + "\n").toUtf8());
        return readLine(10000);
    }
    QString text() { return QString::fromUtf8(QByteArray::fromBase64(command("text").toLatin1())); }
    std::optional<QString> clipboard() {
        const QString answer = command("getclip");
        if (answer == "-") {
            return std::nullopt;
        }
        return QString::fromUtf8(QByteArray::fromBase64(answer.toLatin1()));
    }
    void setClipboard(const QString& text) {
        command("setclip " + QString::fromLatin1(text.toUtf8().toBase64()));
    }

private:
    QString readLine(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!process_.canReadLine()) {
            if (deadline.hasExpired() || !process_.waitForReadyRead(deadline.remainingTime())) {
                return QString();
            }
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    QProcess process_;
};

}  // namespace quillpost::testing
