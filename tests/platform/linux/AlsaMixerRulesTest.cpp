// The rules the ALSA side follows without needing a sound card: how a
// device's simple mixer becomes recording lines, how volumes are scaled and
// how devices are named.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Mixer.h"
#include "platform/linux/AlsaDeviceList.h"
#include "platform/linux/AlsaMixer.h"
#include "platform/linux/AlsaMixerLayout.h"

using namespace sonivell::platform;
using namespace sonivell::platform::linux_;
using Selector = AlsaMixerLayout::Selector;

namespace {

// Element shorthands.
AlsaElementInfo playback(const std::string& name) {
    // Shorthand for an element with only its name set; the other shorthands start from it.
    AlsaElementInfo e;
    e.name = name;
    return e;
}
// By default an element gets both a capture volume and a capture switch. capture("Mic", true,
// false) has a volume only, and capture("Mic", false, true) a switch only.
AlsaElementInfo capture(const std::string& name, bool volume = true, bool sw = true) {
    AlsaElementInfo e = playback(name);
    e.captureVolume = volume;
    e.captureSwitch = sw;
    return e;
}
// A capture switch without a volume, in the exclusive group `group`.
AlsaElementInfo exclusive(const std::string& name, int group = 0) {
    AlsaElementInfo e = capture(name, false, true);
    e.exclusive = true;
    e.group = group;
    return e;
}
// An enumerated capture element whose items become the recording lines.
AlsaElementInfo source(const std::string& name, std::vector<std::string> items) {
    AlsaElementInfo e = playback(name);
    e.enumerated = true;
    e.captureEnum = true;
    e.enumItems = std::move(items);
    return e;
}

// volume and sw are positions in the case's element list, or -1 where the line has no such
// element. For example, in the exclusive-switch case, "Line" has sw 1 (its own element) and volume
// 4 (the "Capture" element).
struct ExpectedLine {
    std::string name;
    UInt type;
    int volume;
    int sw;
};

// enumElement is the position of the enumerated source element, or -1 when the selector is not
// Enumerated.
struct LayoutCase {
    const char* what;
    std::vector<AlsaElementInfo> elements;
    Selector selector;
    int enumElement;
    std::vector<ExpectedLine> lines;
};

// In these cases "Mic", "Front Mic" and "Rear Mic" are expected to come out as microphone, "Line"
// as line, and "Capture", "CD", "Aux" and "Digital" as undefined.
constexpr UInt kMic = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
constexpr UInt kLine = MIXERLINE_COMPONENTTYPE_SRC_LINE;
constexpr UInt kOther = MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED;

TEST(AlsaMixerLayoutTest, capturePartsOfTheSimpleMixerBecomeRecordingLines) {
    AlsaElementInfo inactive = capture("Mic");
    inactive.active = false;
    AlsaElementInfo boost = playback("Mic Boost");  // a volume shared by both directions
    AlsaElementInfo autoMute = playback("Auto-Mute Mode");
    autoMute.enumerated = true;

    // Traced cases. In the second exclusive case only group 0 counts: Mic and Aux keep their
    // element positions 0 and 2, and Line (group 1) is dropped. In the enumerated case "Mic Boost"
    // and the enumerated "Auto-Mute Mode" give no lines. In the inactive case the dropped element
    // still holds position 0, so "Line" keeps position 1.
    const LayoutCase cases[] = {
        {"sound server: one capture element",
         {playback("Master"), capture("Capture")},
         Selector::Switches, -1,
         {{"Capture", kOther, 1, 1}}},
        {"USB microphone",
         {capture("Mic")},
         Selector::Switches, -1,
         {{"Mic", kMic, 0, 0}}},
        {"capture source made into exclusive switches; the gain is \"Capture\"",
         {playback("Master"), exclusive("Line"), exclusive("CD"), exclusive("Mic"), capture("Capture")},
         Selector::Switches, -1,
         {{"Line", kLine, 4, 1}, {"CD", kOther, 4, 2}, {"Mic", kMic, 4, 3}}},
        {"only the first exclusive group",
         {exclusive("Mic", 0), exclusive("Line", 1), exclusive("Aux", 0)},
         Selector::Switches, -1,
         {{"Mic", kMic, -1, 0}, {"Aux", kOther, -1, 2}}},
        {"enumerated input source; its items share the capture gain",
         {playback("Master"), capture("Capture"), source("Input Source", {"Front Mic", "Rear Mic", "Line"}), boost,
          autoMute},
         Selector::Enumerated, 2,
         {{"Front Mic", kMic, 1, -1}, {"Rear Mic", kMic, 1, -1}, {"Line", kLine, 1, -1}}},
        {"an item with a capture volume of its own name uses it",
         {capture("Digital"), capture("Capture"), capture("Mic", true, false), source("Input Source", {"Mic", "Line"})},
         Selector::Enumerated, 3,
         {{"Mic", kMic, 2, -1}, {"Line", kLine, 1, -1}}},
        {"no source choice: every capture element, switch or not",
         {capture("Capture"), capture("Digital", true, false), capture("Mic", false, true)},
         Selector::Switches, -1,
         {{"Capture", kOther, 0, 0}, {"Digital", kOther, 1, -1}, {"Mic", kMic, -1, 2}}},
        {"playback only", {playback("Master"), playback("PCM"), boost}, Selector::None, -1, {}},
        {"nothing at all", {}, Selector::None, -1, {}},
        {"inactive elements are left out", {inactive, capture("Line")}, Selector::Switches, -1, {{"Line", kLine, 1, 1}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AlsaMixerLayout layout = layoutAlsaMixer(c.elements);
        EXPECT_EQ(layout.selector, c.selector);
        EXPECT_EQ(layout.enumElement, c.enumElement);
        ASSERT_EQ(layout.lines.size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(c.lines[i].name);
            EXPECT_EQ(layout.lines[i].name, c.lines[i].name);
            EXPECT_EQ(layout.lines[i].componentType, c.lines[i].type);
            EXPECT_EQ(layout.lines[i].volumeElement, c.lines[i].volume);
            EXPECT_EQ(layout.lines[i].switchElement, c.lines[i].sw);
        }
    }
}

TEST(AlsaMixerVolumeTest, setThenGetGivesTheValueBackWithinOneStepOfTheElement) {
    struct Range {
        long min;
        long max;
    };
    const Range ranges[] = {{0, 65536}, {0, 65535}, {0, 31}, {0, 100}, {0, 1}, {-50, 50}, {-9600, 0}, {0, 1000000}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(std::to_string(r.min) + ".." + std::to_string(r.max));
        const long range = r.max - r.min;
        // This is the ceiling of 65535 / range. For 0..31 it is (65535 + 30) / 31 = 2115, for 0..1
        // it is 65535, and for 0..65536 or 0..1000000 it is 1.
        const long step = (65535 + range - 1) / range;  // one element step on the 0..65535 scale
        EXPECT_EQ(AlsaMixer::toElement(0, r.min, r.max), r.min);
        EXPECT_EQ(AlsaMixer::toElement(65535, r.min, r.max), r.max);
        EXPECT_EQ(AlsaMixer::toElement(70000, r.min, r.max), r.max);  // beyond the scale: the top
        EXPECT_EQ(AlsaMixer::fromElement(r.min, r.min, r.max), 0u);
        EXPECT_EQ(AlsaMixer::fromElement(r.max, r.min, r.max), 65535u);
        // Steps of 997 test 0 through 64805, 66 values in all. The ends 0 and 65535 are checked on
        // their own above.
        for (UInt v = 0; v <= 65535; v += 997) {
            const long element = AlsaMixer::toElement(v, r.min, r.max);
            ASSERT_GE(element, r.min);
            ASSERT_LE(element, r.max);
            const long back = AlsaMixer::fromElement(element, r.min, r.max);
            ASSERT_LE(std::labs(back - static_cast<long>(v)), step) << v;
        }
    }
    // Where the element is finer than the scale, the value comes back exactly.
    EXPECT_EQ(AlsaMixer::fromElement(AlsaMixer::toElement(30000, 0, 65536), 0, 65536), 30000u);
    // A 0..65536 element is finer than the 0..65535 scale, so 30000 lands on element 30000 and
    // reads back as 30000.
    EXPECT_EQ(AlsaMixer::toElement(30000, 0, 65536), 30000);
    // An element without range reads 0 and takes its one value.
    EXPECT_EQ(AlsaMixer::toElement(30000, 5, 5), 5);
    EXPECT_EQ(AlsaMixer::fromElement(5, 5, 5), 0u);
}

bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The sequence length comes from the lead byte's top bits: 0xxxxxxx gives 1, 110xxxxx
        // gives 2, 1110xxxx gives 3, 11110xxx gives 4. Anything else, including a stray
        // continuation byte, gives 0 and fails.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            // Each byte after the lead must have the form 10xxxxxx.
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

TEST(AlsaDeviceNamesTest, cardNamesAreReadableAndFitThirtyOneBytes) {
    struct Case {
        std::string card;
        std::string detail;
        std::string expected;
    };
    // Worked lengths: "HDA Intel PCH: ALC892 Alt Analog" would be 32 bytes, so the card name loses
    // its last word and gives 28. The headset name is cut at a word to 30 bytes, because adding "
    // a" would make 32. The detail is cut at a word to exactly 31 bytes. A name with no spaces is
    // cut hard at byte 31.
    const Case cases[] = {
        {"USB Audio Device", "", "USB Audio Device"},
        {"HDA Intel PCH", "ALC892 Analog", "HDA Intel PCH: ALC892 Analog"},
        // The PCM's name tells a card's devices apart: it stays whole.
        {"HDA Intel PCH", "ALC892 Alt Analog", "HDA Intel: ALC892 Alt Analog"},
        {"Logitech USB Headset H340 with a long name", "", "Logitech USB Headset H340 with"},
        {"C-Media", "A very long PCM device name that goes on", "C-Media: A very long PCM device"},
        {"ThisIsOneVeryLongCardNameWithoutAnySpaces", "", "ThisIsOneVeryLongCardNameWithou"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card + " / " + c.detail);
        const std::string name = fitDeviceName(c.card, c.detail);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), kDeviceNameMax);
    }
    // Never inside a UTF-8 sequence.
    for (std::size_t pad = 0; pad < 4; ++pad) {
        const std::string card = std::string(pad, 'x') + "Mikrofon \xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xF0\x9F\x8E\xA4\xF0\x9F\x8E\xA4";
        const std::string name = fitDeviceName(card, "");
        EXPECT_LE(name.size(), kDeviceNameMax);
        EXPECT_TRUE(validUtf8(name)) << pad;
    }
}

TEST(AlsaDeviceNamesTest, duplicateNamesAreMadeUnique) {
    const std::string longName(31, 'n');
    struct Case {
        std::string name;
        std::vector<std::string> taken;
        std::string expected;
    };
    // Numbering starts at 2 and takes the next number not in use. A name already 31 bytes long is
    // cut to 27 bytes so that " (2)" still fits in 31. An empty name becomes "Device".
    const Case cases[] = {
        {"USB Audio", {}, "USB Audio"},
        {"USB Audio", {"Default", "USB Audio"}, "USB Audio (2)"},
        {"USB Audio", {"USB Audio", "USB Audio (2)"}, "USB Audio (3)"},
        {longName, {longName}, std::string(27, 'n') + " (2)"},
        {"", {}, "Device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = uniqueDeviceName(c.name, c.taken);
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), kDeviceNameMax);
    }
}

}  // namespace
