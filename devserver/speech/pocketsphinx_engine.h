#pragma once

#include "devserver/transcription_engine.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace parlo::devserver {

// Speech recognition with the pocketsphinx recogniser and one of its installed models.
// The model is loaded once, by `load`; each transcription decodes the upload, recognises it
// and, when asked, applies the spoken punctuation of the model's language.
class PocketsphinxEngine final : public TranscriptionEngine {
public:
    ~PocketsphinxEngine() override;

    // The folder the distribution installs the models in.
    static QString defaultModelDir();
    // Loads the English model from `modelDir`; nullopt with `error` set when it is missing or
    // cannot be loaded.
    static std::unique_ptr<PocketsphinxEngine> load(const QString& modelDir, QString* error);

    QString modelName() const override;
    TranscriptionResult transcribe(const TranscriptionInput& input) override;

    // Longest recording accepted: about the longest dictation, and a bound on the memory a
    // small compressed file can make the decoder fill.
    static constexpr std::chrono::seconds kMaxDuration{30 * 60};

private:
    struct Decoder;
    explicit PocketsphinxEngine(std::unique_ptr<Decoder> decoder);

    std::unique_ptr<Decoder> decoder_;
};

// The language a request names, reduced to its primary subtag ("en-US" is "en"); empty when
// it names none.
QString primaryLanguage(const std::optional<QString>& requested);

}  // namespace parlo::devserver
