#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace sonivell {

class Encoder;
namespace platform {
class ConversionStreams;
class Files;
class FormatChooser;
}  // namespace platform

// The file format of new recordings, stored as "Format".
enum class RecordingFormat { Wav, Flac };
inline constexpr std::string_view kWavText = "WAV";
inline constexpr std::string_view kFlacText = "FLAC";
// Whether this build writes FLAC: the Windows build has no FLAC library.
#if SONIVELL_HAVE_FLAC
inline constexpr bool kFlacWritten = true;
#else
inline constexpr bool kFlacWritten = false;
#endif

// The stored text: "FLAC" is FLAC where the build writes it; anything else
// (absent, damaged, another case) is WAV, the default.
[[nodiscard]] RecordingFormat RecordingFormatFromText(std::string_view text);
[[nodiscard]] std::string_view RecordingFormatText(RecordingFormat format);

struct EncoderServices {
    platform::Files& files;
    platform::ConversionStreams& streams;
    platform::FormatChooser& formatChooser;
};
[[nodiscard]] std::unique_ptr<Encoder> MakeEncoder(RecordingFormat format, const EncoderServices& services);

}  // namespace sonivell
