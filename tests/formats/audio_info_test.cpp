/*
 * Checks the text built for audio details: the stream summary, the play time and tag values. Table
 * rows pair an input with its exact output, and a failed row prints its input or expected text.
 * The locale separators are shared state, so the summary test sets them before use.
 */
#include "formats/media/audio_info.h"

#include "core/format_size.h"

#include <gtest/gtest.h>

namespace tsl {
namespace {

TEST(DescribeAudioStream, JoinsTheFactsItHas) {
  setLocaleSeparators(L',', L'.');
  struct Case {
    // Initialisers run codec, sample rate in Hz, channels, bits per sample, bits per second; a
    // zero or empty fact is left out.
    AudioTrack track;
    const char* text;
  };
  const Case cases[] = {
      {{"FLAC", 44'100, 2, 16, 0}, "FLAC, 44.1 kHz, 16-bit, stereo"},
      {{"MP3", 44'100, 2, 0, 320'000}, "MP3, 44.1 kHz, 320 kbps, stereo"},
      {{"AAC", 48'000, 6, 0, 0}, "AAC, 48 kHz, 5.1"},
      {{"PCM", 8'000, 1, 8, 0}, "PCM, 8 kHz, 8-bit, mono"},
      {{"X", 22'050, 8, 0, 0}, "X, 22.05 kHz, 7.1"},
      {{"X", 11'025, 3, 0, 0}, "X, 11.025 kHz, 3 channels"},
      {{"X", 7'350, 10, 0, 0}, "X, 7.35 kHz, 10 channels"},
      // Rates round to the nearest kilobit, halves up; a depth hides the rate.
      {{"X", 0, 0, 0, 499}, "X"},
      {{"X", 0, 0, 0, 500}, "X, 1 kbps"},
      {{"X", 0, 0, 0, 127'600}, "X, 128 kbps"},
      {{"X", 0, 0, 24, 999'000}, "X, 24-bit"},
      // Without a codec the first part leads, without a comma.
      {{"", 44'100, 0, 0, 0}, "44.1 kHz"},
      {{"", 0, 2, 0, 128'000}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(describeAudioStream(c.track), c.text) << c.text;

  // The second argument is the decimal mark, so 44.1 becomes 44,1.
  setLocaleSeparators(L'.', L',');
  EXPECT_EQ(describeAudioStream({"MP3", 44'100, 2, 0, 0}), "MP3, 44,1 kHz, stereo");
  setLocaleSeparators(L',', L'.');
}

TEST(FormatDuration, RoundsHalvesUpAndAddsHours) {
  // Zero gives no text, yet 499 ms gives 0:00. 59,500 ms rounds to 60 seconds before the split,
  // giving 1:00 rather than 0:60.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, ""},
      {499, "0:00"},
      {59'499, "0:59"},
      {59'500, "1:00"},
      {3'599'499, "59:59"},
      {3'599'500, "1:00:00"},
      {36'000'000, "10:00:00"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(formatDuration(ms), text) << ms;
}

TEST(TagTexts, DecodeUtf8OrLatin1AndKeepTheFirstValue) {
  const std::uint8_t utf8[] = {0xC3, 0xA9};
  // A lone 0xE9 is incomplete UTF-8, which forces the Latin-1 reading.
  const std::uint8_t latin1[] = {0xE9};
  const std::uint8_t zero[] = {'A', 0, 'B'};
  EXPECT_EQ(utf8OrLatin1Text(utf8, 2), "\u00e9");
  EXPECT_EQ(utf8OrLatin1Text(latin1, 1), "\u00e9");
  EXPECT_EQ(utf8OrLatin1Text(zero, 3), "A");
  EXPECT_EQ(latin1Text(zero, 3), "A");

  std::string field;
  assignIfEmpty(field, "");
  EXPECT_EQ(field, "");
  assignIfEmpty(field, "first");
  assignIfEmpty(field, "second");
  EXPECT_EQ(field, "first");
  EXPECT_EQ(yearOf("2019-05-01"), "2019");
  // Six bytes but four characters: cutting after four bytes would split the second accented
  // letter.
  EXPECT_EQ(yearOf("\u00e9t\u00e9s"), "\u00e9t\u00e9s");
}

}  // namespace
}  // namespace tsl
