// A load the image handlers refuse because the picture is beyond the bounds the program's
// decoders keep (its size, or the coefficients or whole picture a decoder would hold whatever
// the scale), not because its bytes are damaged: the handler marks it on its own thread, and
// the decoder then says the picture could not be shown within the limits.
#pragma once

namespace tsl {

void markBeyondBounds();
// Whether a load on this thread was marked since the last call; clears the mark.
bool takeBeyondBounds();

}  // namespace tsl
