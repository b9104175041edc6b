#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace parlo::devserver {

struct TranscriptionInput {
    QByteArray audio;
    QByteArray mediaType;
    std::optional<QString> language;
    bool postprocess = false;
};

// Turns uploaded audio into text. Speech recognition proper is a later engine.
class TranscriptionEngine {
public:
    virtual ~TranscriptionEngine() = default;
    virtual QString modelName() const = 0;
    virtual QString transcribe(const TranscriptionInput& input) = 0;
};

// Answers every upload with one configured text; for runs without a speech engine.
class FixedTextEngine final : public TranscriptionEngine {
public:
    explicit FixedTextEngine(QString text, QString model = QStringLiteral("devserver-fixed-text"))
        : text_(std::move(text)), model_(std::move(model)) {}

    void setText(QString text) { text_ = std::move(text); }
    QString modelName() const override { return model_; }
    QString transcribe(const TranscriptionInput&) override { return text_; }

private:
    QString text_;
    QString model_;
};

}  // namespace parlo::devserver
