// The settings file: the store reads the bytes as the user's file, then
// writes a setting, which rewrites the file. Every key read before the
// rewrite reads the same after it, and the rewritten file reads cleanly.
#include <filesystem>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "platform/FileSettingsStore.h"
#include "platform/sim/SimEventLog.h"

using namespace sonivell;
using platform::FileSettingsStore;

namespace {
constexpr std::string_view kApp = "Tarnwheel";
constexpr std::string_view kSection = "Sonivell";
constexpr std::string_view kWritten = "Sound Level";
constexpr std::size_t kKeysCompared = 8;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::FuzzFolder folder;
    folder.clear();
    platform::sim::SimEventLog log;
    FileSettingsStore store(folder.path(), &log);
    const std::string path = store.filePath(kApp, kSection);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    fuzz::writeFile(path, data, size);

    // Keys the file may hold: the text before the first '=' of a line.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> keys{"Output Folder", "Pre-roll"};
    for (std::size_t at = 0; at < text.size() && keys.size() < kKeysCompared;) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (const auto eq = line.find('='); eq != std::string_view::npos)
            if (auto key = FileSettingsStore::unescape(line.substr(0, eq)); key && *key != kWritten)
                keys.push_back(std::move(*key));
        at = end + 1;
    }
    std::vector<std::string> before;
    for (const auto& key : keys) before.push_back(store.read(kApp, kSection, key, "(unset)"));

    try {
        store.write(kApp, kSection, kWritten, "512");
    } catch (const platform::SettingsWriteError&) {
        return 0;  // the message the caller shows
    }
    platform::sim::SimEventLog again;
    const FileSettingsStore reread(folder.path(), &again);
    FUZZ_CHECK(reread.read(kApp, kSection, kWritten) == "512");
    for (std::size_t i = 0; i < keys.size(); ++i) FUZZ_CHECK(reread.read(kApp, kSection, keys[i], "(unset)") == before[i]);
    FUZZ_CHECK(again.errors().empty());
    return 0;
}
