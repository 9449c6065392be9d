// Text and JSON as a file's preview reads them. The text target's first byte picks the name
// (and with it the language, JSON among them) and the plain presentation; the rest is the
// file's content. What the preparation hands the source view is checked against the text it
// counted, so a wrong line count or a broken UTF-8 sequence shows up as a crash.
#include "core/utf8.h"
#include "fuzz_targets.h"
#include "preview/prepare/display_cuts.h"
#include "preview/prepare/preview_preparation.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace tsl {

namespace {

class KeptDocument : public TextDocumentLoader {
 public:
  explicit KeptDocument(std::string& text) : text_(text) {}
  int addData(const char* data, std::size_t length) override {
    text_.append(data, length);
    return 0;
  }

 private:
  std::string& text_;
};

}  // namespace

int fuzzPreviewText(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"notes.txt", "main.cpp", "data.json", "Makefile"};
  std::string shown;
  PreviewRequest request;
  request.name = kNames[data[0] % 4];
  request.extension = lowerExtension(request.name);
  request.plain = (data[0] & 4) != 0;
  request.isMember = true;
  request.bytes =
      std::make_shared<const std::string>(reinterpret_cast<const char*>(data + 1), size - 1);
  request.loader = std::make_unique<KeptDocument>(shown);
  const std::shared_ptr<PreparedPreview> result = preparePreview(request, {});
  if (!result->is<prepared::Text>()) {
    // Content that sniffs as a picture (an icon directory, say) is shown as one, not as text.
    const bool picture = result->is<prepared::Picture>() || result->is<prepared::IconSheet>();
    if ((!result->is<prepared::Message>() && !picture) || !shown.empty()) std::abort();
    return 0;
  }
  if (!result->as<prepared::Text>().document || firstInvalidUtf8(shown) != shown.size())
    std::abort();
  std::int64_t lines = 0;
  std::int32_t longest = 0;
  for (const auto& entry : result->as<prepared::Text>().lineLengths) {
    lines += entry.count;
    longest = std::max(longest, entry.length);
  }
  if (lines != std::count(shown.begin(), shown.end(), '\n') + 1) std::abort();
  if (longest != result->as<prepared::Text>().longestLine) std::abort();
  // Long lines come cut into pieces; the pieces must give the shown text back whole. The
  // limits are small here, so that short inputs reach every branch of the cutting.
  const DisplayCuts& handed = result->as<prepared::Text>().cuts;
  for (std::size_t k = 0; k < handed.before.size(); ++k) {
    const auto feed = static_cast<std::size_t>(handed.before[k]) + k;
    if (feed >= shown.size() || shown[feed] != '\n') std::abort();
  }
  const DisplayCuts cuts = findDisplayCuts(shown, 64, 8);
  const std::string pieces = withCuts(shown, cuts);
  if (firstInvalidUtf8(pieces) != pieces.size() || cuts.textOf(pieces, 0) != shown) std::abort();
  for (std::int64_t offset = 0; offset < static_cast<std::int64_t>(shown.size()); ++offset) {
    const std::int64_t position = cuts.toDisplay(offset);
    if (cuts.toText(position) != offset ||
        pieces[static_cast<std::size_t>(position)] != shown[static_cast<std::size_t>(offset)])
      std::abort();
  }
  return 0;
}

// Laid out or not, the text must mean what it meant.
int fuzzPreviewJson(const std::uint8_t* data, std::size_t size) {
  const std::string original(reinterpret_cast<const char*>(data), size);
  std::string text = original;
  if (!layOutJson(text, {})) {
    if (text != original) std::abort();
    return 0;
  }
  if (text.size() > kJsonLayoutSizeLimit) std::abort();
  const nlohmann::json before = nlohmann::json::parse(original, nullptr, false, true);
  const nlohmann::json after = nlohmann::json::parse(text, nullptr, false, false);
  if (after.is_discarded() || before != after) std::abort();
  return 0;
}

}  // namespace tsl
