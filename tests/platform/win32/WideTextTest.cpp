// UTF-8 inside, UTF-16 to Windows: every script and the characters beyond
// the first plane round-trip; what is not UTF-8 never becomes a path.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/WideText.h"

using namespace sonivell::platform::win32;

namespace {

TEST(WideText, everyScriptRoundTrips) {
    struct Case {
        std::string utf8;
        std::wstring utf16;
    };
    const Case cases[] = {
        {"", L""},
        {"C:\\Users\\u\\Desktop\\", L"C:\\Users\\u\\Desktop\\"},
        {"Grüße", L"Gr\u00fc\u00dfe"},
        {"录音 Aufnahmen", L"\u5f55\u97f3 Aufnahmen"},
        {"\xf0\x9f\x8e\x99 mic", L"\xd83c\xdf99 mic"},  // U+1F399, a surrogate pair
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(toWide(c.utf8), c.utf16);
        EXPECT_EQ(toUtf8(c.utf16), c.utf8);
        EXPECT_EQ(toWideForDisplay(c.utf8), c.utf16);
    }
}

TEST(WideText, bytesThatAreNotUtf8AreNoPathButStillShow) {
    const std::string cases[] = {
        "bad \xff byte", "\xc3", "over\xc0\xaflong", "lone \x80 continuation", "surrogate \xed\xa0\x80",
        std::string("nul\0inside", 10),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(toWide(text).has_value());
        const std::wstring shown = toWideForDisplay(text);
        EXPECT_FALSE(shown.empty());
        EXPECT_EQ(shown.find(L'\0'), std::wstring::npos);
    }
    EXPECT_EQ(toWideForDisplay("bad \xff byte"), L"bad \xfffd byte");
    // An unpaired surrogate from the system becomes U+FFFD.
    EXPECT_EQ(toUtf8(std::wstring(L"a\xd800z")), "a\xef\xbf\xbdz");
}

TEST(WideText, theSystemsWordsForAnError) {
    EXPECT_FALSE(errorText(2).empty());  // ERROR_FILE_NOT_FOUND
    EXPECT_NE(errorText(2).back(), '\n');
    EXPECT_EQ(errorText(0x2FFFFFFF), "error " + std::to_string(0x2FFFFFFF));
}

}  // namespace
