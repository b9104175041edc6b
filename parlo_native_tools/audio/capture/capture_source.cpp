#include "parlo_native_tools/audio/capture/capture_source.h"

#include "parlo_native_tools/audio/capture/qt_capture_source.h"
#ifdef PARLO_PULSE_CAPTURE
#include "parlo_native_tools/audio/capture/pulse_capture_source.h"
#endif

namespace parlo {

std::unique_ptr<CaptureSource> openCaptureSource(const QAudioDevice& device,
                                                 CaptureReceiver& receiver) {
#ifdef PARLO_PULSE_CAPTURE
    // PARLO_AUDIO_CAPTURE=qt selects Qt Multimedia's path, which other platforms use, so that
    // it is exercised here too.
    if (qEnvironmentVariable("PARLO_AUDIO_CAPTURE") != QLatin1String("qt")) {
        return std::make_unique<PulseCaptureSource>(device, receiver);
    }
#endif
    return std::make_unique<QtCaptureSource>(device, receiver);
}

QString captureDeviceLabel(const QAudioDevice& device) {
    return device.description().isEmpty() ? QString::fromUtf8(device.id()) : device.description();
}

}  // namespace parlo
