// What the decoder process's libraries log (a toolkit warning or critical, a line a library
// prints) reaches the program: the decoder writes each message as a line to its standard error,
// which is a pipe the program reads while it waits for an answer, and the program logs it again
// as its own, under the message's domain and level, so that whatever watches the program's
// toolkit messages sees the decoder's too, during the picture that caused them.
#pragma once

#include <string>
#include <string_view>

namespace tsl {

// The decoder's side: from now on every GLib message is written to the standard error as one
// line the program relays. Writes only (it runs behind the filter too). Called first thing.
void logDecoderMessagesToProgram();

// The program's side, for one decoder after another.
class DecoderMessages {
 public:
  DecoderMessages() = default;
  DecoderMessages(const DecoderMessages&) = delete;
  DecoderMessages& operator=(const DecoderMessages&) = delete;
  ~DecoderMessages();

  // A new pipe for a decoder about to start, the former one's lines relayed first: the end the
  // decoder writes to (its standard error; the caller closes it once the decoder is started),
  // or -1 when none can be made (the decoder then writes where the program does).
  int renew();
  // The end read here, to wait on beside the decoder's socket; -1 once it has ended.
  int fd() const { return read_; }
  // Relays every whole line that came; once the decoder has closed its end, the rest too.
  void relay();

 private:
  void relayLine(std::string_view line);
  void close();

  int read_ = -1;
  std::string pending_;
  // Lines relayed from this decoder: a decoder made to print without end must not keep the
  // program logging.
  int relayed_ = 0;
};

}  // namespace tsl
