#include "devserver/speech/pocketsphinx_engine.h"

#include "devserver/speech/speech_audio.h"
#include "devserver/speech/spoken_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <pocketsphinx.h>

namespace parlo::devserver {

namespace {

Q_LOGGING_CATEGORY(lcSpeech, "parlo.devserver.speech")

// The one model the distribution ships, and the language it recognises.
constexpr char kModelFolder[] = "en-us";
constexpr char kModelLanguage[] = "en";

struct ConfigFree {
    void operator()(cmd_ln_t* config) const { cmd_ln_free_r(config); }
};
struct DecoderFree {
    void operator()(ps_decoder_t* decoder) const { ps_free(decoder); }
};

}  // namespace

struct PocketsphinxEngine::Decoder {
    std::unique_ptr<cmd_ln_t, ConfigFree> config;
    std::unique_ptr<ps_decoder_t, DecoderFree> decoder;
};

PocketsphinxEngine::PocketsphinxEngine(std::unique_ptr<Decoder> decoder)
    : decoder_(std::move(decoder)) {}

PocketsphinxEngine::~PocketsphinxEngine() = default;

QString PocketsphinxEngine::defaultModelDir() {
    return QStringLiteral(PARLO_POCKETSPHINX_MODEL_DIR);
}

std::unique_ptr<PocketsphinxEngine> PocketsphinxEngine::load(const QString& modelDir,
                                                             QString* error) {
    const QDir model(QDir(modelDir).filePath(QLatin1String(kModelFolder)));
    const QString acoustic = model.filePath(QStringLiteral("en-us"));
    const QString languageModel = model.filePath(QStringLiteral("en-us.lm.bin"));
    const QString dictionary = model.filePath(QStringLiteral("cmudict-en-us.dict"));
    for (const QString& path : {acoustic, languageModel, dictionary}) {
        if (!QFileInfo::exists(path)) {
            *error = QStringLiteral("no speech model at %1 (Debian package pocketsphinx-en-us)")
                         .arg(path);
            return nullptr;
        }
    }
    const QByteArray acousticPath = QFile::encodeName(acoustic);
    const QByteArray languageModelPath = QFile::encodeName(languageModel);
    const QByteArray dictionaryPath = QFile::encodeName(dictionary);
    auto decoder = std::make_unique<Decoder>();
    // The recogniser's own progress lines would drown the service's log.
    decoder->config.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticPath.constData(),
                                      "-lm", languageModelPath.constData(), "-dict",
                                      dictionaryPath.constData(), "-logfn", "/dev/null",
                                      static_cast<char*>(nullptr)));
    if (!decoder->config) {
        *error = QStringLiteral("the recogniser does not accept its configuration");
        return nullptr;
    }
    decoder->decoder.reset(ps_init(decoder->config.get()));
    if (!decoder->decoder) {
        *error = QStringLiteral("the speech model in %1 cannot be loaded").arg(model.path());
        return nullptr;
    }
    return std::unique_ptr<PocketsphinxEngine>(new PocketsphinxEngine(std::move(decoder)));
}

QString PocketsphinxEngine::modelName() const {
    return QStringLiteral("pocketsphinx-") + QLatin1String(kModelFolder);
}

TranscriptionResult PocketsphinxEngine::transcribe(const TranscriptionInput& input) {
    const SpeechAudio audio = decodeSpeechAudio(input.audio, input.mediaType, kMaxDuration);
    const QString requested = primaryLanguage(input.language);
    const QString language = QString::fromLatin1(kModelLanguage);
    if (!requested.isEmpty() && requested != language) {
        qCInfo(lcSpeech).noquote()
            << QStringLiteral(
                   "No speech model for language \"%1\" is installed; recognising "
                   "with the %2 model")
                   .arg(requested, modelName());
    }

    ps_decoder_t* decoder = decoder_->decoder.get();
    if (ps_start_utt(decoder) < 0 ||
        ps_process_raw(decoder, audio.samples.data(), audio.samples.size(), FALSE, TRUE) < 0 ||
        ps_end_utt(decoder) < 0) {
        throw std::runtime_error("the recogniser failed on the audio");
    }
    std::int32_t score = 0;
    const char* hypothesis = ps_get_hyp(decoder, &score);
    QString text = QString::fromUtf8(hypothesis ? hypothesis : "").simplified();
    if (input.postprocess) {
        text = applySpokenCommands(text, SpeechLanguage::english);
    }
    return {text, language};
}

QString primaryLanguage(const std::optional<QString>& requested) {
    if (!requested) {
        return {};
    }
    return requested->trimmed().toLower().section(QRegularExpression(QStringLiteral("[-_]")), 0, 0);
}

}  // namespace parlo::devserver
