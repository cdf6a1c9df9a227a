#include "encoder/RecordingFormat.h"

#include "encoder/EncoderFLAC.h"
#include "encoder/EncoderWAV.h"

namespace sonivell {

RecordingFormat RecordingFormatFromText(std::string_view text) {
    return text == kFlacText ? RecordingFormat::Flac : RecordingFormat::Wav;
}

std::string_view RecordingFormatText(RecordingFormat format) {
    return format == RecordingFormat::Flac ? kFlacText : kWavText;
}

std::unique_ptr<Encoder> MakeEncoder(RecordingFormat format, const EncoderServices& services) {
    if (format == RecordingFormat::Flac) return std::make_unique<EncoderFLAC>(services.files);
    return std::make_unique<EncoderWAV>(services.files, services.streams, services.formatChooser);
}

}  // namespace sonivell
