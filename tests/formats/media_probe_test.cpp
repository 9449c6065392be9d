// Every video fixture, made by real encoders, described by the media probe and compared with
// what ffprobe reported for the same file.
#include "formats/media/media_probe.h"

#include "formats/ffprobe_answers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace tsl {
namespace {

std::string expectedContainer(const std::string& ffprobeFormat, const std::string& extension) {
  if (ffprobeFormat.rfind("mov,", 0) == 0) return extension == ".mov" ? "QuickTime" : "MP4";
  if (ffprobeFormat == "matroska,webm") return extension == ".webm" ? "WebM" : "Matroska";
  static const std::map<std::string, std::string> names = {
      {"avi", "AVI"},
      {"ogg", "Ogg"},
      {"mpeg", "MPEG"},
      {"mpegts", "MPEG-TS"},
      {"h264", "Elementary stream"},
      {"hevc", "Elementary stream"},
  };
  const auto found = names.find(ffprobeFormat);
  return found == names.end() ? "?" + ffprobeFormat : found->second;
}

std::string expectedCodec(const std::string& ffprobeName) {
  static const std::map<std::string, std::string> names = {
      {"h264", "H.264"},        {"hevc", "HEVC"},    {"av1", "AV1"},       {"vp9", "VP9"},
      {"vp8", "VP8"},           {"mpeg4", "MPEG-4"}, {"theora", "Theora"}, {"mpeg2video", "MPEG-2"},
      {"mpeg1video", "MPEG-1"}, {"aac", "AAC"},      {"flac", "FLAC"},     {"opus", "Opus"},
      {"vorbis", "Vorbis"},     {"mp3", "MP3"},      {"mp2", "MP2"},       {"pcm_s16le", "PCM"},
  };
  const auto found = names.find(ffprobeName);
  return found == names.end() ? "?" + ffprobeName : found->second;
}

double rate(const std::string& fraction) {
  const std::size_t slash = fraction.find('/');
  if (slash == std::string::npos) return 0;
  const double den = std::stod(fraction.substr(slash + 1));
  return den == 0 ? 0 : std::stod(fraction.substr(0, slash)) / den;
}

std::vector<const nlohmann::json*> streamsOf(const nlohmann::json& answer, const char* type) {
  std::vector<const nlohmann::json*> out;
  for (const nlohmann::json& stream : answer["streams"])
    if (test::jsonText(stream, "codec_type") == type &&
        !(stream.contains("disposition") &&
          test::jsonNumber(stream["disposition"], "attached_pic")))
      out.push_back(&stream);
  return out;
}

TEST(VideoFixtures, FactsEqualFfprobeAnswers) {
  const auto files = test::fixturesWithAnswers("video");
  ASSERT_GE(files.size(), 10u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const nlohmann::json answer = test::ffprobeAnswer(file);
    const std::string container = test::jsonText(answer["format"], "format_name");
    const MediaInfo info = probeMedia(file.string());
    ASSERT_TRUE(info.found);
    EXPECT_EQ(info.format, expectedContainer(container, file.extension().string()));

    const nlohmann::json& video = *test::answerStream(answer, "video");
    const std::string videoCodec = test::jsonText(video, "codec_name");
    EXPECT_EQ(info.video.codec, expectedCodec(videoCodec));
    EXPECT_EQ(info.video.width, test::jsonNumber(video, "width"));
    EXPECT_EQ(info.video.height, test::jsonNumber(video, "height"));
    // An HEVC parameter set has no frame rate; the MP4 track's sample table has one.
    const bool rateKnown = !(videoCodec == "hevc" && info.format != "MP4");
    EXPECT_NEAR(info.video.fps, rateKnown ? rate(test::jsonText(video, "r_frame_rate")) : 0, 0.01);

    const auto audio = streamsOf(answer, "audio");
    EXPECT_EQ(info.audioTrackCount, static_cast<int>(audio.size()));
    if (!audio.empty()) {
      EXPECT_EQ(info.audio.codec, expectedCodec(test::jsonText(*audio[0], "codec_name")));
      // A transport stream's program map names the codec only.
      if (info.format != "MPEG-TS") {
        EXPECT_EQ(info.audio.sampleRate, test::jsonNumber(*audio[0], "sample_rate"));
        EXPECT_EQ(info.audio.channels, test::jsonNumber(*audio[0], "channels"));
      }
    }

    if (info.format == "Matroska" || info.format == "WebM") {
      ASSERT_EQ(info.audioTracks.size(), audio.size());
      // ffprobe leaves out the "und" (undetermined) that Matroska stores for an untagged
      // track; the probe reports the tag as stored.
      const auto language = [](const nlohmann::json& stream) {
        const std::string tag = test::jsonText(stream["tags"], "language");
        return tag.empty() ? std::string("und") : tag;
      };
      for (std::size_t i = 0; i < audio.size(); ++i)
        EXPECT_EQ(info.audioTracks[i].language, language(*audio[i]));
      const auto subtitles = streamsOf(answer, "subtitle");
      ASSERT_EQ(info.subtitles.size(), subtitles.size());
      EXPECT_EQ(info.subtitleCount, static_cast<int>(subtitles.size()));
      for (std::size_t i = 0; i < subtitles.size(); ++i)
        EXPECT_EQ(info.subtitles[i].language, language(*subtitles[i]));
      EXPECT_EQ(info.chapterCount, static_cast<int>(answer["chapters"].size()));
    }
    if (info.format == "Matroska" || info.format == "WebM" || info.format == "MP4") {
      EXPECT_EQ(info.title, test::answerTag(answer, "title"));
    }
    if (info.format == "MP4" || info.format == "QuickTime") {
      EXPECT_EQ(info.year, test::answerTag(answer, "date").substr(0, 4));
      EXPECT_EQ(info.comment, test::answerTag(answer, "comment"));
      EXPECT_EQ(!info.coverBytes.empty(), test::answerHasCover(answer));
    }

    // Raw streams state no play time. The containers' own headers and clocks are read as they
    // stand, where ffprobe also weighs the streams' packets: the two may differ by the length
    // of a frame or two of the longer stream.
    const long expected = test::answerDurationMs(answer);
    if (expected != 0)
      EXPECT_LE(std::labs(static_cast<long>(info.durationMs) - expected), 80)
          << info.durationMs << " ms against " << expected;
    else
      EXPECT_EQ(info.durationMs, 0u);
  }
}

}  // namespace
}  // namespace tsl
