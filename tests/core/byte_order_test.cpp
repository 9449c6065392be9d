#include "core/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tsl {
namespace {

// High bits set in every byte: a reader that shifts a promoted signed byte, or drops the upper
// half of a 64-bit value, gets these wrong.
TEST(ByteOrder, ReadsEveryWidthInBothOrders) {
  const std::uint8_t b[8] = {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8};
  EXPECT_EQ(readBe16(b), 0x8192u);
  EXPECT_EQ(readLe16(b), 0x9281u);
  EXPECT_EQ(readBe24(b), 0x8192A3u);
  EXPECT_EQ(readBe32(b), 0x8192A3B4u);
  EXPECT_EQ(readLe32(b), 0xB4A39281u);
  EXPECT_EQ(readBe64(b), 0x8192A3B4C5D6E7F8ull);
  EXPECT_EQ(readLe64(b), 0xF8E7D6C5B4A39281ull);
}

}  // namespace
}  // namespace tsl
