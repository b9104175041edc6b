#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

namespace parlo::devserver {

struct TranscriptionInput {
    QByteArray audio;
    QByteArray mediaType;
    std::optional<QString> language;
    bool postprocess = false;
};

struct TranscriptionResult {
    QString text;
    // The language the text was recognised in, when the engine knows it.
    std::optional<QString> language;
};

// An upload the engine cannot transcribe; answered with this status and error code.
class TranscriptionRejected : public std::runtime_error {
public:
    TranscriptionRejected(int status, QString code, const QString& message)
        : std::runtime_error(message.toStdString()), status_(status), code_(std::move(code)) {}

    int status() const { return status_; }
    const QString& code() const { return code_; }
    QString message() const { return QString::fromStdString(what()); }

private:
    int status_;
    QString code_;
};

// Turns uploaded audio into text. `transcribe` runs on a worker thread, one call at a time,
// and throws TranscriptionRejected for audio it cannot use.
class TranscriptionEngine {
public:
    virtual ~TranscriptionEngine() = default;
    virtual QString modelName() const = 0;
    virtual TranscriptionResult transcribe(const TranscriptionInput& input) = 0;
};

// Answers every upload with one configured text, without looking at the audio; for tests
// that need a known answer.
class FixedTextEngine final : public TranscriptionEngine {
public:
    explicit FixedTextEngine(QString text, QString model = QStringLiteral("devserver-fixed-text"))
        : text_(std::move(text)), model_(std::move(model)) {}

    QString modelName() const override { return model_; }
    TranscriptionResult transcribe(const TranscriptionInput&) override { return {text_, {}}; }

private:
    const QString text_;
    const QString model_;
};

}  // namespace parlo::devserver
