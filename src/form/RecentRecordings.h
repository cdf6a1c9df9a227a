#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace sonivell {

// The last recordings of this run, newest first, for the tray menu: each
// file as it was completed, with its length. A file that is deleted (too
// short, to keep free space) leaves the list.
class RecentRecordings {
public:
    static constexpr std::size_t kCount = 5;

    struct Entry {
        std::string path;
        std::uint64_t frames;
    };

    // A file was completed; one already listed moves to the top.
    void finished(const std::string& path, std::uint64_t frames);
    // A file is gone; true when it was listed.
    bool deleted(const std::string& path);
    [[nodiscard]] const std::deque<Entry>& entries() const { return entries_; }

    // "Recorded_12-13-26 101500.wav — 0:12": the file's name and its length
    // as m:ss (h:mm:ss from an hour on), at 44100 frames a second.
    [[nodiscard]] static std::string MenuText(const Entry& entry);

private:
    std::deque<Entry> entries_;
};

}  // namespace sonivell
