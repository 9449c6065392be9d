/*
 * Builds small disc and WIM images in memory or in a temporary directory and checks how they are
 * recognised and opened. The UDF cases go from a list of descriptor identifiers through a built
 * byte string and an in-memory input to the detector. The last test needs a process of its own,
 * because its environment variable must be set before wimlib is first used.
 */
#include "archive/container_image.h"

#include "support/own_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace tsl {
namespace {

using test::TempDir;

// An image whose volume descriptors from sector 16 on carry the given identifiers.
std::string imageWithDescriptors(const std::vector<std::string>& ids, size_t size = 0) {
  // One extra zeroed sector follows the descriptors, so the run ends in an empty identifier; two
  // ids give 32768 + 2048 * 3 = 38912 bytes.
  std::string bytes(32768 + 2048 * (ids.size() + 1), '\0');
  for (size_t i = 0; i < ids.size(); ++i) bytes.replace(32768 + 2048 * i + 1, 5, ids[i]);
  // A nonzero size cuts or zero-pads the image to exactly that length.
  if (size != 0) bytes.resize(size, '\0');
  return bytes;
}

bool udf(const std::string& bytes) {
  std::unique_ptr<ArchiveInput> input =
      MemoryInput::open(std::make_shared<const std::string>(bytes));
  return isUdfImage(*input);
}

TEST(ContainerImage, UdfIsRecognisedByItsVolumeDescriptors) {
  EXPECT_FALSE(udf(imageWithDescriptors({"CD001", "CD001"})));  // ISO 9660 only
  EXPECT_TRUE(udf(imageWithDescriptors({"CD001", "BEA01", "NSR02"})));
  EXPECT_TRUE(udf(imageWithDescriptors({"BEA01", "NSR03"})));
  EXPECT_TRUE(udf(imageWithDescriptors({"CD001", "BOOT2", "CDW02", "NSR02"})));
  // NSR02 is present but sits behind an unknown identifier, which ends the scan before reaching
  // it.
  EXPECT_FALSE(udf(imageWithDescriptors({"CD001", "XXXXX", "NSR02"})));
  EXPECT_FALSE(udf(std::string(32773, '\0')));
  std::string tooShort = imageWithDescriptors({"NSR02"});
  tooShort.resize(32773);  // the identifier is cut
  EXPECT_FALSE(udf(tooShort));
  // 32768 + 1 + 5 = 32774 is the shortest image holding the first identifier whole.
  EXPECT_TRUE(udf(imageWithDescriptors({"NSR02"}, 32774)));
  EXPECT_FALSE(
      udf(imageWithDescriptors(std::vector<std::string>(40, "CD001"))));  // 32 sectors at most
}

TEST(ContainerImage, WimSignatureNeedsEightExactBytes) {
  EXPECT_TRUE(hasWimSignature("MSWIM\0\0\0rest", 12));
  EXPECT_TRUE(hasWimSignature("WLPWM\0\0\0", 8));
  EXPECT_FALSE(hasWimSignature("MSWIM\0\0", 7));
  // Length and name match here; the last byte alone differs.
  EXPECT_FALSE(hasWimSignature("MSWIM\0\0\1", 8));
  EXPECT_FALSE(hasWimSignature(nullptr, 8));
}

TEST(ContainerImage, WithoutImageLibrariesImagesAreRecognisedButNotOpened) {
  // wimlib is bound once per process, at its first use: in a fresh process point it nowhere.
  if (test::rerunInOwnProcess()) return;
  setenv("TSLN_WIMLIB_PATH", "/nonexistent/libwim.so.15", 1);
  TempDir dir;
  // The explicit length 8 keeps the zero bytes, where a plain C string would end after MSWIM.
  const std::string wim =
      dir.writeFile("system.wim", std::string("MSWIM\0\0\0", 8) + std::string(100, 'x'));
  const std::string udfImage = dir.writeFile("disc.iso", imageWithDescriptors({"BEA01", "NSR02"}));
  const std::string plain = dir.writeFile("plain.bin", std::string(40000, 'x'));

  EXPECT_TRUE(isContainerImageFile(wxString::FromUTF8(wim)));
  EXPECT_TRUE(isContainerImageFile(wxString::FromUTF8(udfImage)));
  EXPECT_FALSE(isContainerImageFile(wxString::FromUTF8(plain)));
  EXPECT_FALSE(isContainerImageFile(wxString::FromUTF8(dir / "missing")));

  // Unlike the signature check above, this answer depends on the library being loaded.
  EXPECT_FALSE(isWimFile(wxString::FromUTF8(wim)));
  std::unique_ptr<ArchiveInput> input = FileInput::open(wxString::FromUTF8(wim));
  EXPECT_FALSE(isWimImage(*input));
  EXPECT_FALSE(openContainerReader(wxString::FromUTF8(wim)));
  EXPECT_FALSE(openContainerReader(wxString::FromUTF8(udfImage)));
  EXPECT_FALSE(openContainerReader(wxString()));

  std::unique_ptr<ArchiveInput> nested = FileInput::open(wxString::FromUTF8(udfImage));
  EXPECT_FALSE(openNestedContainerReader(nested));
  EXPECT_TRUE(nested);  // the caller keeps its input
}

}  // namespace
}  // namespace tsl
