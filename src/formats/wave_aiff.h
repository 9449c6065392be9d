// WAVE (RIFF) and AIFF/AIFC files: one walk over their chunks for the stream format, the
// sound's length and the text and ID3 chunks.
#pragma once

#include "formats/audio_info.h"
#include "formats/probe_reader.h"

namespace tsl {

AudioInfo readWave(ProbeReader& reader);
AudioInfo readAiff(ProbeReader& reader);

}  // namespace tsl
