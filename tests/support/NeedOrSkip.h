#pragma once

#include <string>

// For a test that needs something of the machine (a sound server, Wine's
// host): `missing` says what is not there, empty when the test can go on.
// Where the run requires it (SONIVELL_REQUIRE_AUDIO=1, as scripts/test.sh
// sets) its absence fails the test; elsewhere the test is skipped. Use in
// SetUp or the test's body: it returns from the calling function. (The
// test's own <gtest/gtest.h> gives FAIL and GTEST_SKIP; the helpers that
// declare their own macros with it are built without Google Test.)
#define SONIVELL_NEED(missing, required)                                 \
    do {                                                                 \
        if (const std::string missing_ = (missing); !missing_.empty()) { \
            if (required) {                                              \
                FAIL() << missing_;                                      \
            } else {                                                     \
                GTEST_SKIP() << missing_;                                \
            }                                                            \
        }                                                                \
    } while (false)
