#include "archive/archive_input.h"
#include "archive/archive_recognition.h"
#include "archive/container_image.h"
#include "core/text.h"
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include <memory>
#include <string>

namespace tsl {

int fuzzArchiveProbe(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  (void)looksLikeArchive(bytes->data(), bytes->size());
  (void)hasWimSignature(bytes->data(), bytes->size());
  if (auto input = MemoryInput::open(bytes)) (void)isContainerImage(*input);

  // The probe keeps its answers by path, size and time: a fresh path for every input keeps a
  // stale answer from hiding the reading.
  const wxString path = writeUniqueFuzzFile("probe", data, size);
  if (!path.empty()) {
    auto input = MemoryInput::open(bytes);
    (void)probeArchiveDetails(path, input.get());
    removeFuzzFile(path);
  }

  // The same bytes read as a name.
  const wxString name = fromUtf8(*bytes);
  (void)hasArchiveExtension(name);
  (void)isCompressedTarName(name);
  (void)stripCompressionSuffix(name);
  return 0;
}

}  // namespace tsl
