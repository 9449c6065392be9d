// The one entry through which the preview learns about an audio file: the container is
// recognised by its first bytes and the matching reader describes it; anything else is taken
// as MPEG audio or AAC with optional ID3 tags.
#pragma once

#include "core/byte_source.h"
#include "formats/media/audio_info.h"

#include <string>

namespace tsl {

// Describes the regular file at path (UTF-8). Never fails: a missing, empty, special or
// unknown file gives a record that is not valid.
AudioInfo probeAudio(const std::string& path);

// The same over bytes already open (size and reads from the source).
AudioInfo probeAudioBytes(ByteSource& source);

// The picture that stands for the cover of every audio file in directory: the full path of
// its folder.jpg or folder.png, or else of a cover.jpg or folder.jpg in any letter case;
// empty when there is none.
std::string findFolderArt(const std::string& directory);

}  // namespace tsl
