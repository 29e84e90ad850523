// Register panel fields: what each text becomes, and which message refuses it.
#include "ctl/panel_fields.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The text is trimmed before it is judged, so blanks alone count as an empty field (10000), while
// a blank inside, as in "3 6", is a bad number (10004). 7F is the highest address taken; 80 needs
// an eighth bit and is refused, not cut.
TEST(PanelFieldSlave, HexadecimalSevenBitAddressesOnly) {
  struct Case {
    std::string text;
    std::optional<std::uint8_t> slave;
    unsigned message;
  };
  const Case cases[] = {
      {"36", 0x36, 0},   {" 0x3c\t", 0x3C, 0}, {"8", 8, 0},       {"7F", 0x7F, 0},
      {"", {}, 10000},   {"  ", {}, 10000},    {"80", {}, 10004}, {"3 6", {}, 10004},
      {"ZZ", {}, 10004}, {"-1", {}, 10004},    {"0x", {}, 10004},
  };
  for (const Case &c : cases) {
    // 99 is no message of the panel, so a parser that succeeds without setting the message to 0
    // fails here.
    unsigned message = 99;
    EXPECT_EQ(ctl::ParseSlaveAddress(c.text, message), c.slave) << '"' << c.text << '"';
    EXPECT_EQ(message, c.message) << '"' << c.text << '"';
  }
}

// Longer numbers lose their high bits, so 12345 becomes 0x2345. That has an end: the nine digits
// of 123456789 are refused with 10005.
TEST(PanelFieldSubAddress, HexadecimalKeepingTheLow16Bits) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> address;
    unsigned message;
  };
  const Case cases[] = {
      {"0", 0, 0},          {"1234", 0x1234, 0}, {" 300a ", 0x300A, 0},
      {"12345", 0x2345, 0}, {"", {}, 10001},     {"\t", {}, 10001},
      {"30,1", {}, 10005},  {"G0", {}, 10005},   {"123456789", {}, 10005},
  };
  for (const Case &c : cases) {
    unsigned message = 99;
    EXPECT_EQ(ctl::ParseSubAddress(c.text, message), c.address) << '"' << c.text << '"';
    EXPECT_EQ(message, c.message) << '"' << c.text << '"';
  }
}

// 253 is the last count taken. 2147483648 is one more than a 32-bit int holds and must give 10007;
// if it wrapped to a negative number, it would give 10003 as "-1" does.
TEST(PanelFieldReadCounts, PositiveDecimalCountsThatOneTransactionReads) {
  struct Case {
    std::string text;
    std::optional<int> count;
    unsigned message;
  };
  const Case cases[] = {
      {"1", 1, 0},      {" 16 ", 16, 0},   {"+4", 4, 0},        {"253", 253, 0},
      {"0", {}, 10003}, {"-1", {}, 10003}, {"254", {}, 10007},  {"2147483648", {}, 10007},
      {"", {}, 10007},  {"1x", {}, 10007}, {"0x10", {}, 10007}, {"abc", {}, 10007},
  };
  for (const Case &c : cases) {
    unsigned message = 99;
    EXPECT_EQ(ctl::ParseReadCounts(c.text, message), c.count) << '"' << c.text << '"';
    EXPECT_EQ(message, c.message) << '"' << c.text << '"';
  }
}

// "none" succeeds with an empty list, which differs from no value at all. Each item keeps its low
// byte, so ABC becomes 0xBC. Empty items are skipped, but a list of nothing else, such as ",,", is
// refused.
TEST(PanelFieldWriteValue, CommaListsOfHexadecimalBytesOrNone) {
  struct Case {
    std::string text;
    bool wordAddress;
    std::optional<Bytes> bytes;
    unsigned message;
  };
  const Case cases[] = {
      {"12,3,ABC", false, Bytes{0x12, 0x03, 0xBC}, 0},
      {"none", false, Bytes{}, 0},
      {" NoNe ", true, Bytes{}, 0},
      {"0x1F", false, Bytes{0x1F}, 0},
      {"12,,3,", false, Bytes{0x12, 0x03}, 0},
      {"", false, {}, 10002},
      {"12, 3", false, {}, 10006},
      {"12;3", false, {}, 10006},
      {"XY", false, {}, 10006},
      {",,", false, {}, 10006},
      {"nonee", false, {}, 10006},
  };
  for (const Case &c : cases) {
    unsigned message = 99;
    EXPECT_EQ(ctl::ParseWriteValue(c.text, c.wordAddress, message), c.bytes) << '"' << c.text << '"';
    EXPECT_EQ(message, c.message) << '"' << c.text << '"';
  }
}

// One address byte leaves room for 79 data bytes, and two leave room for 78. One byte more is
// refused as a whole, not shortened.
TEST(PanelFieldWriteValue, TheWriteBufferHoldsEightyBytesWithTheAddress) {
  const auto list = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += i == 0 ? "1" : ",1";
    return text;
  };
  unsigned message = 0;
  EXPECT_EQ(ctl::ParseWriteValue(list(79), false, message)->size(), 79u);
  EXPECT_FALSE(ctl::ParseWriteValue(list(80), false, message));
  EXPECT_EQ(message, 10006u);
  EXPECT_EQ(ctl::ParseWriteValue(list(78), true, message)->size(), 78u);
  EXPECT_FALSE(ctl::ParseWriteValue(list(79), true, message));
  EXPECT_EQ(message, 10006u);
}

TEST(PanelFieldReadValue, BytesShowAsUpperCaseHexPairs) {
  EXPECT_EQ(ctl::FormatBytes({}), "");
  EXPECT_EQ(ctl::FormatBytes({0x40}), "40");
  EXPECT_EQ(ctl::FormatBytes({0x0A, 0xBC, 0x00, 0xFF}), "0A,BC,00,FF");
}

}  // namespace
