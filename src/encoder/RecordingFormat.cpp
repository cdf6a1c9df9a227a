/*
 * Turns the stored format text into a format and back, and builds the encoder for a format from
 * the shared services. Only "FLAC" or "WAV" ever comes back out as text.
 */
#include "encoder/RecordingFormat.h"

#include "encoder/EncoderWAV.h"
#if SONIVELL_HAVE_FLAC
#include "encoder/EncoderFLAC.h"
#endif

namespace sonivell {

RecordingFormat RecordingFormatFromText(std::string_view text) {
    // FLAC needs both conditions. "flac" in lower case, or "FLAC" in a build without the library,
    // falls back to WAV.
    return text == kFlacText && kFlacWritten ? RecordingFormat::Flac : RecordingFormat::Wav;
}

std::string_view RecordingFormatText(RecordingFormat format) {
    return format == RecordingFormat::Flac ? kFlacText : kWavText;
}

std::unique_ptr<Encoder> MakeEncoder(RecordingFormat format, const EncoderServices& services) {
#if SONIVELL_HAVE_FLAC
    // The FLAC encoder takes only the file service; the streams and the format chooser are passed
    // to the WAV one.
    if (format == RecordingFormat::Flac) return std::make_unique<EncoderFLAC>(services.files);
#else
    (void)format;
#endif
    // Without a FLAC library (the Windows build) every recording is a WAV.
    return std::make_unique<EncoderWAV>(services.files, services.streams, services.formatChooser);
}

}  // namespace sonivell
