#pragma once

// How a stretch of samples differs from what it should hold: where the
// differing samples lie and how many of them are zero tell a piece replaced
// in place (some differ) from a lost or doubled frame (all differ from
// there on).

#include <cstddef>
#include <cstdint>
#include <string>

namespace sonivell::test {

struct SampleDifference {
    std::size_t count = 0;  // samples that differ
    std::size_t zeros = 0;  // of them, the ones that are zero in `actual`
    std::size_t first = 0;  // the first and last that differ (when count > 0)
    std::size_t last = 0;
};

inline SampleDifference CompareSamples(const std::int16_t* expected, const std::int16_t* actual, std::size_t n) {
    SampleDifference d;
    for (std::size_t i = 0; i < n; ++i) {
        if (actual[i] == expected[i]) continue;
        if (d.count++ == 0) d.first = i;
        d.last = i;
        d.zeros += actual[i] == 0;
    }
    return d;
}

}  // namespace sonivell::test
