/*
 * Recognises an audio file by its first 12 bytes and passes the reader to the matching parser.
 * Without a known signature it gathers ID3 tags from both ends and then looks at the frame sync to
 * tell AAC from MPEG audio. The path version checks the file's status before opening it and then
 * runs the same detection. The search for folder art is separate and works on directory names
 * alone.
 */
#include "formats/media/audio_probe.h"

#include "core/byte_order.h"
#include "formats/media/flac_ogg_audio.h"
#include "formats/media/id3.h"
#include "formats/media/mp4_audio.h"
#include "formats/media/mpeg_audio.h"
#include "formats/media/probe_reader.h"
#include "formats/media/wave_aiff.h"
#include "platform/dir_reader.h"
#include "platform/file_status.h"

#include <cstring>

namespace tsl {

namespace {

std::string audioJoin(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string audioLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

}  // namespace

AudioInfo probeAudioBytes(ByteSource& source) {
  ProbeReader reader(&source);
  AudioInfo result;
  const std::uint8_t* head = reader.read(0, 12);
  if (head) {
    std::uint8_t h[12];
    // The tests work on a copy and so do not rely on the reader's pointer.
    std::memcpy(h, head, sizeof h);
    if (hasTag(h, "fLaC")) {
      result = readFlac(reader);
    } else if (hasTag(h, "OggS")) {
      result = readOgg(reader);
    } else if (hasTag(h, "RIFF") && hasTag(h + 8, "WAVE")) {
      result = readWave(reader);
    } else if (hasTag(h, "FORM") && (hasTag(h + 8, "AIFF") || hasTag(h + 8, "AIFC"))) {
      result = readAiff(reader);
    } else if (hasTag(h + 4, "ftyp")) {
      // The type comes after the 4-byte box size, hence the offset.
      result = readMp4Audio(reader);
    } else {
      auto [tags, audioStart] = readLeadingId3v2(reader);
      result = std::move(tags);
      const bool v1 = mergeId3v1(reader, result);
      const std::uint8_t* sync = reader.read(audioStart, 4);
      // Twelve set sync bits followed by layer bits 00 mean ADTS. The mask 0xF6 ignores the
      // version and protection bits, so FF F1 and FF F9 both match, while FF FB, an MP3 header,
      // leaves 0xF2 and does not.
      if (sync && sync[0] == 0xFF && (sync[1] & 0xF6) == 0xF0) {
        const AudioInfo adts = readAdts(reader, audioStart);
        // Just the play time and stream are taken over, which keeps the tags already in result.
        result.durationMs = adts.durationMs;
        result.stream = adts.stream;
      } else {
        // An ID3v1 tag fills the last 128 bytes, which must not count as audio.
        readMpegAudio(reader, audioStart, reader.size() - (v1 ? 128 : 0), result);
      }
    }
  }
  // Raises valid on evidence of a stream and never clears what a reader has set.
  if (result.durationMs != 0 || !result.stream.codec.empty() || result.stream.sampleRate != 0)
    result.valid = true;
  return result;
}

AudioInfo probeAudio(const std::string& path) {
  if (path.empty()) return {};
  const FileStatus status = statPath(path, 1);
  // Only regular files are opened: a FIFO or device could block or never end.
  if (!status.exists || !status.isFile || status.isSpecial || status.size == 0) return {};
  const std::unique_ptr<ByteSource> source = openProbeFile(path);
  if (!source) return {};
  return probeAudioBytes(*source);
}

std::string findFolderArt(const std::string& directory) {
  if (directory.empty()) return {};
  for (const char* name : {"folder.jpg", "folder.png"}) {
    const std::string path = audioJoin(directory, name);
    const FileStatus status = statPath(path, 1);
    if (status.exists) return path;
  }
  // Linux names are case-sensitive: "Cover.JPG" or "Folder.jpg" stand for the cover too.
  std::string found;
  const DirReaderPtr listing = openDirReader(directory);
  RawDirEntry entry;
  while (listing && listing->next(entry)) {
    const std::string lower = audioLower(entry.name);
    // Uppercase sorts before lowercase here, so "Cover.JPG" wins over "cover.jpg". The file check
    // comes last and is thus made only for names that would replace the current choice.
    if ((lower == "cover.jpg" || lower == "folder.jpg") && (found.empty() || entry.name < found) &&
        statPath(audioJoin(directory, entry.name), 1).isFile)
      found = entry.name;
  }
  if (found.empty()) return {};
  // Listing order differs between file systems; the smallest name makes the choice stable.
  return audioJoin(directory, found);
}

}  // namespace tsl
