// Fonts from Debian's packages that the font tests read (scripts/install-deps --tests), and
// the skip for a machine that lacks one.
#pragma once

#include <filesystem>

namespace tsl::test {

inline constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline constexpr const char* kInter = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
inline constexpr const char* kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
inline constexpr const char* kEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
inline constexpr const char* kTerminus = "/usr/share/fonts/opentype/terminus/terminus-normal.otb";
inline constexpr const char* kPcf = "/usr/share/fonts/X11/misc/6x13.pcf.gz";

}  // namespace tsl::test

#define TSL_NEED_SYSTEM_FONT(path)    \
  if (!std::filesystem::exists(path)) \
  GTEST_SKIP() << path << " is missing (scripts/install-deps --tests)"
