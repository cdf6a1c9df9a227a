#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace sonivell::test {

// A new empty folder under the system's temporary folder, named from prefix
// and random letters (mkdtemp where there is none); empty on failure.
[[nodiscard]] inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
    std::random_device seed;
    std::mt19937 random(seed());
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 8; ++i) name += letters[random() % (sizeof letters - 1)];
        const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
        std::error_code error;
        if (std::filesystem::create_directory(path, error)) return path;
    }
    return {};
}

}  // namespace sonivell::test
