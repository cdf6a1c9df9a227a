// The WAV file given to --split: opened and read to its end through the
// replay's reader, then converted as the replay would, for a while.
#include <algorithm>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/linux/PosixFiles.h"
#include "platform/linux/SoxrConversionStreams.h"
#include "replay/ReplaySource.h"
#include "replay/WavInput.h"

using namespace sonivell;

namespace {
// Samples a read asks for at most, as the replay's pieces: a file of many
// channels is read a few frames at a time.
constexpr std::uint64_t kChunkSamples = 16384;
constexpr std::uint64_t kChunkFrames = 4096;
// Enough of the converted replay to pass a few conversion pieces.
constexpr std::uint64_t kConvertedFrames = 3 * 44100;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::FuzzFolder folder;
    const std::string path = folder.file("input.wav");
    fuzz::writeFile(path, data, size);
    platform::linux_::PosixFiles files;
    try {
        const replay::WavInput input(files, path);
        const WaveFormatEx& format = input.format();
        FUZZ_CHECK(format.nChannels > 0 && format.nSamplesPerSec > 0 && format.wBitsPerSample == 16);
        FUZZ_CHECK(format.nBlockAlign == format.nChannels * 2);
        // Never more frames than the file holds.
        FUZZ_CHECK(input.frames() * format.nBlockAlign <= size);
        FUZZ_CHECK(input.frames() <= input.promisedFrames());
        std::vector<std::int16_t> out;
        const std::uint64_t chunk = std::max<std::uint64_t>(1, kChunkSamples / format.nChannels);
        // To the end, and one chunk past it (silence).
        for (std::uint64_t first = 0; first <= input.frames(); first += chunk) {
            out.assign(chunk * format.nChannels, 1);
            input.read(first, chunk, out);
            if (first + chunk > input.frames()) {
                const auto held = static_cast<std::size_t>(input.frames() - first) * format.nChannels;
                FUZZ_CHECK(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(held), out.end(),
                                       [](std::int16_t s) { return s == 0; }));
            }
        }
        platform::linux_::SoxrConversionStreams streams;
        replay::ReplaySource source(input, streams);
        std::vector<std::int16_t> stereo(kChunkFrames * replay::ReplaySource::kChannels);
        for (std::uint64_t first = 0; first < std::min(source.frames(), kConvertedFrames); first += kChunkFrames)
            source.read(first, stereo);
    } catch (const replay::InputError&) {
        // The message the split prints.
    }
    return 0;
}
