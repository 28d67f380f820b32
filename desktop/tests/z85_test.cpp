/*
 * Checks that z85_encode and z85_decode agree with the specification's example, round-trip sixteen
 * bytes, and handle all-zero and all-one groups. Each four bytes become five characters, and
 * inputs of the wrong length or with characters outside the alphabet give a result that tests
 * false.
 */
#include "z85.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
  // The example of the Z85 specification.
  const std::vector<std::uint8_t> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(bytes), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld"), bytes);
}

TEST(Z85, SixteenKeyBytesGiveTwentyCharactersAndRoundTrip) {
  std::vector<std::uint8_t> bytes(16);
  // The byte value wraps modulo 256, so the bytes run 255, 36, 73 and so on.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 255);
  const auto text = z85_encode(bytes);
  ASSERT_TRUE(text);
  // Sixteen bytes make four groups, and each group becomes five characters.
  EXPECT_EQ(text->size(), 20u);
  EXPECT_EQ(text->find_first_of("\"'\\`"), std::string::npos) << "the key must sit in a script literal as is";
  EXPECT_EQ(z85_decode(*text), bytes);
}

TEST(Z85, ExtremeGroups) {
  EXPECT_EQ(z85_encode(std::vector<std::uint8_t>{0, 0, 0, 0}), "00000");
  EXPECT_EQ(z85_encode(std::vector<std::uint8_t>{255, 255, 255, 255}), "%nSc0");
  EXPECT_EQ(z85_decode("%nSc0"), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

TEST(Z85, RefusesBadLengthsAndCharacters) {
  EXPECT_FALSE(z85_encode(std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(z85_decode("Hell"));
  EXPECT_FALSE(z85_decode("Hell~"));
  EXPECT_FALSE(z85_decode("#####")) << "five digits above 2^32 - 1 encode no bytes";
  // Empty input is a valid length of zero groups and decodes to an empty vector, not to a failure.
  EXPECT_EQ(z85_decode(""), std::vector<std::uint8_t>{});
}

}  // namespace
}  // namespace qv
