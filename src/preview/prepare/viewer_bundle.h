// The PDF viewer's pdf.js bundle: the gzip-compressed tar the build leaves beside the program,
// read once into memory on first use.
//
// Threading: the first look-up loads the bundle under a once-flag; later look-ups only read,
// from any thread.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

namespace tsl {

// One bundle file, read whole on its first look-up. A bundle that cannot be read stays empty:
// it is the program's own file, so trying again would only fail again on every request.
class ViewerBundle {
 public:
  explicit ViewerBundle(std::string path);
  ViewerBundle(const ViewerBundle&) = delete;
  ViewerBundle& operator=(const ViewerBundle&) = delete;

  // The bytes of a member by its exact name, without a leading "./"; null when absent.
  const std::string* member(const std::string& name);
  // How many members were read (loading the bundle first).
  std::size_t size();

 private:
  void load();

  std::string path_;
  std::once_flag loaded_;
  std::unordered_map<std::string, std::string> members_;
};

// Where the program's bundle lies; set before the first look-up (ignored afterwards).
void setViewerBundlePath(std::string path);
// The bytes of a member of the program's bundle ("pdf.min.mjs", "cmaps/UniJIS-UCS2-H.bcmap");
// null when absent or when the bundle could not be read (which is not retried). The bytes live
// as long as the process.
const std::string* viewerBundleMember(const std::string& name);

}  // namespace tsl
