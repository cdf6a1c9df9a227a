// Writes the seed corpora: WAV recordings in every layout the encoder
// writes, finished and as a killed run leaves them, the damage of the
// repair's tables, FLAC recordings from the FLAC encoder, cursor files,
// settings files, skins, command lines and show requests.
// Usage: fuzz_make_seeds <tests/fuzz/corpus>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "encoder/EncoderFLAC.h"
#include "platform/WaveFormat.h"
#include "platform/sim/SimFiles.h"
#include "support/EncoderTestSupport.h"
#include "support/IconFile.h"

using namespace sonivell;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Set from the command line in main before any seeding; every seed folder and the temporary FLAC
// file sit under it.
std::filesystem::path root;

// Each target gets its own folder under the root, created on first use, and a seed of the same
// name is overwritten.
void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(root / target);
    test::writeBytes((root / target / name).string(), bytes);
}
void seed(const std::string& target, const std::string& name, const std::string& text) {
    seed(target, name, Bytes(text.begin(), text.end()));
}

// The block align is whole bytes per sample times channels, so 16-bit stereo gives 4 and a byte
// rate of 44100 * 4 = 176400, while 8-bit mono gives 1.
Bytes pcm(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits) {
    const auto align = static_cast<std::uint16_t>(bits / 8 * channels);
    const auto bytes = WaveFormatEx{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0}.toBytes();
    return {bytes.begin(), bytes.end()};
}

// The encoder's layout: header counting `counted` audio bytes, `held` on disk.
Bytes recording(const Bytes& format, std::uint32_t counted, std::uint32_t held) {
    // The header comes from the encoder tests' expected layout, so these seeds match what the
    // repair sees from the program's own recordings.
    auto bytes = test::expectedHeader(format, counted);
    const auto audio = test::pattern(held, 7);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    return bytes;
}

// Writes low byte first: 0x01020304 becomes 04 03 02 01. at() throws rather than writing past the
// end.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

// A RIFF/WAVE file of other writers: chunks in the order given.
Bytes riff(const std::vector<std::pair<std::string, Bytes>>& chunks, std::optional<std::uint32_t> riffSize = {}) {
    // The RIFF size starts as zero and is filled in once every chunk is placed.
    Bytes b{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& [id, body] : chunks) {
        b.insert(b.end(), id.begin(), id.end());
        const std::size_t at = b.size();
        b.resize(b.size() + 4);
        put32(b, at, static_cast<std::uint32_t>(body.size()));
        b.insert(b.end(), body.begin(), body.end());
        // A chunk's size field counts only its body; an odd body gets one pad byte so the next
        // chunk starts on an even offset, so the 27-byte LIST body takes 28 bytes.
        if (body.size() % 2) b.push_back(0);
    }
    // Without a given size the field counts everything after its own eight bytes.
    put32(b, 4, riffSize.value_or(static_cast<std::uint32_t>(b.size() - 8)));
    return b;
}

void wavSeeds() {
    struct Layout {
        const char* name;
        std::uint32_t rate;
        std::uint16_t channels, bits;
    };
    for (const Layout& l : {Layout{"44100-stereo-16", 44100, 2, 16}, Layout{"22050-mono-16", 22050, 1, 16},
                            Layout{"11025-mono-8", 11025, 1, 8}, Layout{"8000-stereo-8", 8000, 2, 8},
                            Layout{"48000-stereo-16", 48000, 2, 16}}) {
        const Bytes format = pcm(l.rate, l.channels, l.bits);
        // For 44100 stereo 16-bit a frame is 4 bytes, so the finished seed counts and holds 2400
        // bytes, while the killed one counts 800 but holds 2401, ending on an odd byte.
        const std::uint32_t frame = l.channels * l.bits / 8u;
        for (const std::string target : {"wav_repair", "wav_input"}) {
            seed(target, std::string("finished-") + l.name, recording(format, 600 * frame, 600 * frame));
            seed(target, std::string("killed-") + l.name, recording(format, 200 * frame, 600 * frame + 1));
        }
    }
    const Bytes cd = pcm(44100, 2, 16);
    for (const std::string target : {"wav_repair", "wav_input"}) {
        // The header promises 4000 audio bytes and only 400 follow.
        seed(target, "counts-more-than-held", recording(cd, 4000, 400));
        seed(target, "header-only", test::expectedHeader(cd, 0));
        seed(target, "shorter-than-a-header", Bytes{'R', 'I', 'F', 'F', 0, 0});
        seed(target, "empty", Bytes{});
        auto odd = recording(cd, 400, 4000);
        // The RIFF size is zeroed while the data size still counts 400 of the 4000 bytes held.
        put32(odd, 4, 0);
        seed(target, "riff-size-disagrees", odd);
    }
    // What other programs write, for the replay's reader.
    const auto audio = test::pattern(4000, 3);
    Bytes plain = pcm(44100, 2, 16);
    // Cut to its first 16 bytes, the format block as writers without the extension field lay it
    // out.
    plain.resize(16);
    // 12 bytes of RIFF header, 8 + 16 for the format chunk and 8 + 4000 for the data give 4044
    // bytes, with the data chunk's size field at offset 40.
    seed("wav_input", "plain-44-byte-header", riff({{"fmt ", plain}, {"data", audio}}));
    seed("wav_input", "list-chunk-first", riff({{"LIST", Bytes(27, 'x')}, {"fmt ", plain}, {"data", audio}}));
    Bytes extensible = pcm(48000, 2, 16);
    extensible.resize(40);
    // With the tag 0xFFFE written low byte first and 22 extra bytes, the block is 18 + 22 = 40
    // bytes.
    extensible[16] = 22;
    extensible[0] = 0xFE;
    extensible[1] = 0xFF;
    extensible[24] = 1;  // the sub-format: PCM
    seed("wav_input", "extensible-pcm", riff({{"fmt ", extensible}, {"data", audio}}));
    auto streamed = riff({{"fmt ", plain}, {"data", audio}}, 0xFFFFFFFF);
    // Offset 40 is the data chunk's size field, so both sizes read 0xFFFFFFFF, as a writer that
    // never learnt the length leaves them.
    put32(streamed, 40, 0xFFFFFFFF);
    seed("wav_input", "length-unknown", streamed);
    Bytes floats = plain;
    // Only the format tag and the bits per sample change; the rest of the block stays as the
    // 16-bit one.
    floats[0] = 3;
    floats[14] = 32;
    seed("wav_input", "float-samples", riff({{"fmt ", floats}, {"data", audio}}));
    seed("wav_input", "data-before-format", riff({{"data", audio}, {"fmt ", plain}}));
    seed("wav_input", "six-channels-at-96000", riff({{"fmt ", pcm(96000, 6, 16)}, {"data", audio}}));
}

void flacSeeds() {
    // 9192 frames; each frame's two samples are equal because i / 2 is the same for both, a sine
    // of amplitude 8000 advancing 0.02 radians a frame, written low byte first.
    constexpr std::size_t kFrames = 2 * 4096 + 1000;
    Bytes audio;
    for (std::size_t i = 0; i < kFrames * 2; ++i) {
        const auto s = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(8000 * std::sin(static_cast<double>(i / 2) * 0.02))));
        audio.push_back(static_cast<std::uint8_t>(s));
        audio.push_back(static_cast<std::uint8_t>(s >> 8));
    }
    const std::string path = (root / "recording.flac").string();
    platform::sim::SimFiles files;
    EncoderFLAC encoder(files);
    std::int32_t used = 0;
    if (encoder.EncoderInit(44100, 2, path) != EncoderStatus::Success ||
        encoder.Encode(audio.data(), static_cast<std::int32_t>(audio.size()), used) != EncoderStatus::Success)
        std::abort();
    // Read before closing, the file is what a run killed between frames leaves; the read after
    // closing is the finished file.
    const Bytes killed = test::readBytes(path);
    if (encoder.EncoderClose() != EncoderStatus::Success) std::abort();
    const Bytes finished = test::readBytes(path);
    std::filesystem::remove(path);
    seed("flac_repair", "killed-between-frames", killed);
    seed("flac_repair", "finished", finished);
    // The killed length plus 300 bytes of the finished file cuts a frame partway.
    seed("flac_repair", "killed-in-a-frame", Bytes(finished.begin(), finished.begin() + static_cast<std::ptrdiff_t>(killed.size() + 300)));
    // 42 bytes: the four-byte marker, a four-byte block header and the 34-byte stream info.
    seed("flac_repair", "stream-info-only", Bytes(finished.begin(), finished.begin() + 42));
    seed("flac_repair", "not-flac", std::string("RIFF....WAVEfmt "));
}

void cursorSeeds() {
    const std::string cursor = testing::iconFile(2, 5, 7);
    seed("cursor_file", "cursor", cursor);
    seed("cursor_file", "icon", testing::iconFile(1, 0, 0));
    seed("cursor_file", "hot-spot-outside", testing::iconFile(2, 40, 400));
    seed("cursor_file", "cut-in-the-image", cursor.substr(0, 200));
    std::string many = cursor;
    // Byte 4 holds the entry count; raising it to nine leaves eight entries named but not present.
    many[4] = 9;  // nine entries named, one present
    seed("cursor_file", "more-entries-than-held", many);
}

// Arguments as the command line target takes them: NUL between them.
std::string arguments(const std::vector<std::string>& list) {
    std::string text;
    // A NUL goes only between arguments, never before the first or after the last, so {"a", "b"}
    // becomes a, NUL, b; a single argument is just its own text, as the seeds below pass it.
    for (const auto& argument : list) text += (text.empty() ? "" : std::string(1, '\0')) + argument;
    return text;
}

void textSeeds() {
    seed("settings_file", "written-by-the-program",
         "# Sonivell settings, written by the program on every change.\nDevice=0\nOutput Folder=/home/u/Rec\n"
         "Sound Level=11000\nStartStopState=Off\n");
    seed("settings_file", "escapes", "Output Folder=/tmp/a\\=b\\#c\\\\d\\ne\nKey\\=With\\#Signs=v\\0x\n");
    seed("settings_file", "damaged",
         "[Sonivell]\nSound Level=1\\q\nDevice=3\nbroken\\\nDevice=4\r\nno equals sign\nPre-roll=2.5");
    // The length keeps the embedded NUL and all 35 bytes; built from the literal alone the string
    // would stop at the NUL after "Sound".
    seed("settings_file", "nul-byte", std::string("Device=1\nSound\0Level=2\nFormat=flac\n", 35));
    seed("command_line", "split-all-options",
         arguments({"--split", "in.wav", "--out", "/tmp", "--level", "900", "--pre-roll", "2.5", "--start",
                    "2026-12-06 09:15:30", "--format", "flac", "--quiet"}));
    seed("command_line", "headless", "--headless");
    seed("command_line", "help", "--help");
    seed("command_line", "bad-level", arguments({"--split=x.wav", "--level=-1"}));
    seed("command_line", "local-time", "2026-02-29 25:61:61");
    seed("skin_file", "buttons", "QWidget { background: #d4d0c8; } QCheckBox { color: navy; }\n");
    seed("skin_file", "images", "QLabel { border-image: url(/nonexistent.png) 4 4 4 4; font: bold 9pt; }\n");
    seed("skin_file", "unclosed", "QWidget { background: qlineargradient(x1:0, y1:0, stop:0 red");
    seed("show_request", "nothing", "");
    seed("show_request", "three-starts-with-bytes", "\x02show me the window please");
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument is needed; otherwise the usage is printed and the exit status is 2,
    // with nothing written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // The root must be set before the seeding, since each step writes under it and flacSeeds also
    // puts its temporary file there.
    root = argv[1];
    wavSeeds();
    flacSeeds();
    cursorSeeds();
    textSeeds();
    return 0;
}
