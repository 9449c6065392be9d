// WAVE (RIFF) and AIFF/AIFC files: one walk over their chunks for the stream format, the
// sound's length and the text and ID3 chunks.
#pragma once

#include "formats/media/audio_info.h"
#include "formats/media/probe_reader.h"

namespace tsl {

AudioInfo readWave(ProbeReader& reader);
AudioInfo readAiff(ProbeReader& reader);

}  // namespace tsl
