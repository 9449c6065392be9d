// Every audio fixture, made by real encoders, described by the audio probe and compared with
// what ffprobe reported for the same file.
#include "formats/media/audio_probe.h"

#include "formats/ffprobe_answers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace tsl {
namespace {

// ffprobe's codec names and the names the audio card shows.
std::string expectedAudioCodec(const std::string& ffprobeName) {
  static const std::map<std::string, std::string> names = {
      {"mp3", "MP3"},
      {"mp2", "MP2"},
      {"aac", "AAC"},
      {"alac", "ALAC"},
      {"flac", "FLAC"},
      {"vorbis", "Vorbis"},
      {"opus", "Opus"},
      {"pcm_s16le", "PCM"},
      {"pcm_s16be", "PCM"},
      {"pcm_s24le", "PCM"},
      {"pcm_f32le", "PCM float"},
      {"pcm_alaw", "A-law"},
  };
  const auto found = names.find(ffprobeName);
  return found == names.end() ? "?" + ffprobeName : found->second;
}

// Only uncompressed and lossless streams report a depth; A-law's 8 bits are not one.
long expectedBits(const nlohmann::json& stream) {
  const std::string codec = test::jsonText(stream, "codec_name");
  if (codec == "flac" || codec == "alac") return test::jsonNumber(stream, "bits_per_raw_sample");
  if (codec.rfind("pcm_s", 0) == 0 || codec.rfind("pcm_f", 0) == 0)
    return test::jsonNumber(stream, "bits_per_sample");
  return 0;
}

// The readers take the play time from headers without decoding: a frame count that includes
// the encoder's priming and padding (MP3, Opus) or a byte-rate estimate (ADTS) may differ from
// ffprobe's by a frame or two; headers that state samples exactly agree to the millisecond.
long durationTolerance(const std::string& codec) {
  if (codec == "mp3" || codec == "mp2" || codec == "aac" || codec == "opus" || codec == "vorbis")
    return 80;
  return 1;
}

TEST(AudioFixtures, FactsEqualFfprobeAnswers) {
  const auto files = test::fixturesWithAnswers("audio");
  ASSERT_GE(files.size(), 10u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const nlohmann::json answer = test::ffprobeAnswer(file);
    const nlohmann::json* stream = test::answerStream(answer, "audio");
    ASSERT_NE(stream, nullptr);
    const AudioInfo info = probeAudio(file.string());
    ASSERT_TRUE(info.valid);

    const std::string codec = test::jsonText(*stream, "codec_name");
    EXPECT_EQ(info.stream.codec, expectedAudioCodec(codec));
    EXPECT_EQ(info.stream.sampleRate, test::jsonNumber(*stream, "sample_rate"));
    EXPECT_EQ(info.stream.channels, test::jsonNumber(*stream, "channels"));
    EXPECT_EQ(info.stream.bitsPerSample, expectedBits(*stream));
    EXPECT_LE(std::labs(static_cast<long>(info.durationMs) - test::answerDurationMs(answer)),
              durationTolerance(codec))
        << info.durationMs << " ms against " << test::answerDurationMs(answer);

    EXPECT_EQ(info.title, test::answerTag(answer, "title"));
    EXPECT_EQ(info.artist, test::answerTag(answer, "artist"));
    EXPECT_EQ(info.album, test::answerTag(answer, "album"));
    EXPECT_EQ(info.genre, test::answerTag(answer, "genre"));
    EXPECT_EQ(info.comment, test::answerTag(answer, "comment"));
    EXPECT_EQ(info.track, test::answerTag(answer, "track"));
    EXPECT_EQ(info.year, test::answerTag(answer, "date").substr(0, 4));
    // WAVE's INFO list has no album artist or disc; ffprobe reports none there either.
    EXPECT_EQ(info.albumArtist, test::answerTag(answer, "album_artist"));
    EXPECT_EQ(info.disc, test::answerTag(answer, "disc"));

    EXPECT_EQ(!info.coverBytes.empty(), test::answerHasCover(answer));
  }
}

}  // namespace
}  // namespace tsl
