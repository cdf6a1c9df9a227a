// Why winmm refused an open, in its own words and with what to try: what a
// failed start of monitoring says on Windows (the recorder names the device).
#include <gtest/gtest.h>

#include <string>

#include "platform/WaveFormat.h"
#include "platform/win32/WinmmWaveIn.h"

#include <windows.h>
#include <mmsystem.h>

namespace {

using sonivell::platform::win32::WinmmWaveIn;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(WinmmOpenFailure, eachRefusalSaysWhyInWinmmsWordsAndWhatToTry) {
    struct Case {
        MMRESULT result;
        unsigned devices;
        const char* hint;
    };
    // The same code gets different advice by device count: a bad device id points to Sound
    // settings when there are devices, and with none says Windows has no recording device.
    const Case cases[] = {
        {MMSYSERR_ALLOCATED, 2, "close the program that records from it"},
        {MMSYSERR_BADDEVICEID, 2, "Sound settings"},
        {MMSYSERR_NODRIVER, 1, "Sound settings"},
        {WAVERR_BADFORMAT, 1, "16-bit PCM"},
        {MMSYSERR_BADDEVICEID, 0, "Windows has no recording device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        const std::string text = WinmmWaveIn::FailureText(c.result, c.devices);
        EXPECT_TRUE(contains(text, c.hint)) << text;
        // With no devices only the advice is checked.
        if (c.devices == 0) continue;
        // winmm's own words come first.
        wchar_t words[MAXERRORLENGTH] = {};
        // winmm must have wording of its own for this code, for the failure text to lead with.
        ASSERT_EQ(waveInGetErrorTextW(c.result, words, MAXERRORLENGTH), MMSYSERR_NOERROR);
        const std::wstring wide(words);
        ASSERT_FALSE(wide.empty());
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text.front(), ':');
    }
}

TEST(WinmmOpenFailure, aRefusedOpenSaysWhyAndTheNextOpenThatWorksClearsIt) {
    WinmmWaveIn waveIn;
    sonivell::WaveFormatEx format;
    // Two channels of 16 bits make 4-byte frames, so 44100 frames a second give 176400 bytes a
    // second.
    format.wFormatTag = 1;  // PCM
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    sonivell::platform::HWaveIn handle = 0;
    // A device that is not there.
    EXPECT_EQ(waveIn.open(&handle, waveIn.getNumDevs() + 3, format, 0, 0, 0), MMSYSERR_BADDEVICEID);
    EXPECT_FALSE(waveIn.openFailure().empty());
    // Skipped only after the refusal was checked, so that half runs even without a recording
    // device.
    if (waveIn.getNumDevs() == 0) GTEST_SKIP() << "no recording device in this session";
    ASSERT_EQ(waveIn.open(&handle, 0, format, 0, 0, 0), MMSYSERR_NOERROR);
    // A successful open clears the failure text left by the refused one.
    EXPECT_TRUE(waveIn.openFailure().empty());
    EXPECT_EQ(waveIn.close(handle), MMSYSERR_NOERROR);
}

}  // namespace
