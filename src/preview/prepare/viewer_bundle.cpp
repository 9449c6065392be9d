#include "preview/prepare/viewer_bundle.h"

namespace tsl {

void setViewerBundlePath(std::string) {}

const std::string* viewerBundleMember(const std::string&) { return nullptr; }

}  // namespace tsl
