/*
 * Checks the Base64 coder and the MD5 functions against fixed answers, and then against
 * themselves. EncodeAll encodes in one call, and the table test pins it to known texts; the line,
 * piecewise and round-trip tests then build on it. The MD5 tests work the same way: known digests
 * pin GetMD5String, which then serves as the reference for a digest computed in two updates. An
 * encoder carries state from one Encode call to the next, so each separate text gets its own
 * CBase64.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Common/Base64.h"
#include "Common/MD5.h"

namespace {

std::string EncodeAll(const std::string& data) {
  // The 16 spare '#' characters let an overlong result show up in the checks below instead of
  // running off the vector at once.
  std::vector<char> out(CBase64::MaxEncodedSize(static_cast<unsigned>(data.size())) + 16, '#');
  CBase64 b64;
  WORD n = b64.Encode(data.data(), static_cast<WORD>(data.size()), out.data(), true);
  EXPECT_EQ(out[n], '\0');
  // The count returned leaves out the terminator, but MaxEncodedSize must cover it, hence n + 1.
  EXPECT_LE(n + 1u, CBase64::MaxEncodedSize(static_cast<unsigned>(data.size())));
  return std::string(out.data(), n);
}

// As 37 is odd, the low byte takes all 256 values before it repeats: 11, 48, 85 and so on.
std::string Bytes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 37 + 11));
  return s;
}

}  // namespace

TEST(Base64, EncodeTable) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},        {"a", "YQ=="},          {"ab", "YWI="},
      {"abc", "YWJj"}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xFF\xFE", 3), "AP/+"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeAll(c.in), c.out) << c.in;
}

// 54 bytes make 18 groups of four, exactly 72 characters. The line feed comes only when another
// group follows, so 54 bytes give one line and 55 give 72 and 4.
TEST(Base64, LinesOf72Characters) {
  struct Case {
    int bytes;
    std::vector<int> lines;  // length of each line
  } cases[] = {
      {53, {72}}, {54, {72}}, {55, {72, 4}}, {57, {72, 4}}, {108, {72, 72}}, {110, {72, 72, 4}},
  };
  for (const auto& c : cases) {
    std::string text = EncodeAll(Bytes(c.bytes));
    std::vector<int> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(static_cast<int>(nl - start));
    // A line feed at the very end would add a length of 0 here and fail the 54 and 108 byte cases.
    lines.push_back(static_cast<int>(text.size() - start));
    EXPECT_EQ(lines, c.lines) << c.bytes;
    EXPECT_EQ(text.find('\r'), std::string::npos);
  }
}

TEST(Base64, PiecewiseEncodingContinuesWhereItStopped) {
  const std::string data = Bytes(100);
  char out[200];
  CBase64 b64;
  int total = b64.Encode(data.data(), 1, out, false);
  // A null output continues behind the text already written. The cuts at 1 and 41 bytes fall
  // inside a group of three, so the encoder has to carry the odd bytes over.
  total += b64.Encode(data.data() + 1, 40, nullptr, false);
  total += b64.Encode(data.data() + 41, 59, nullptr, true);
  EXPECT_EQ(std::string(out, total), EncodeAll(data));
  // One group behind: after a first piece of three bytes nothing is written.
  CBase64 late;
  EXPECT_EQ(late.Encode("abc", 3, out, false), 0);
  // Ending with no new input writes out the group held back, and the terminator that the next
  // check relies on.
  EXPECT_EQ(late.Encode(nullptr, 0, nullptr, true), 4);
  EXPECT_STREQ(out, "YWJj");
}

TEST(Base64, DecodeRoundTripsIncludingLineFeeds) {
  for (int n : {0, 1, 2, 3, 54, 55, 57, 200, 1000}) {
    const std::string data = Bytes(n);
    const std::string text = EncodeAll(data);
    // The extra byte keeps the vector from being empty when n is 0; Decode is still told n.
    std::vector<char> out(n + 1);
    CBase64 b64;
    WORD got = b64.Decode(text.data(), static_cast<WORD>(text.size()), out.data(), static_cast<WORD>(n));
    ASSERT_EQ(got, n);
    EXPECT_EQ(std::string(out.data(), got), data);
  }
}

TEST(Base64, DecodeRejectsBadInputAndStaysInBounds) {
  struct Case {
    std::string text;
    int outSize;
    std::string expected;  // empty with result 0 means rejected
    int result;
  } cases[] = {
      {"YWJj", 3, "abc", 3},     {"YWJj", 2, "", 0},   // output too small: nothing beyond outSize
      {"YQ==YWI=", 3, "aab", 3}, {"YWJ", 8, "ab", 2},  // unpadded end stays within the input
      {"YQ", 8, "a", 1},         {"Y", 8, "", 0},      // a lone character is not a group
      {"YW*j", 8, "", 0},                              // outside the alphabet
      {"YWJj\x80", 8, "", 0},    {"Y=Jj", 8, "", 0},   // padding too early
      {"YQ=j", 8, "", 0},        {"=QJj", 8, "", 0},
  };
  for (const auto& c : cases) {
    char out[16];
    std::memset(out, '#', sizeof out);
    CBase64 b64;
    WORD got = b64.Decode(c.text.data(), static_cast<WORD>(c.text.size()), out, static_cast<WORD>(c.outSize));
    EXPECT_EQ(got, c.result) << c.text;
    // After a rejection only the count is checked, as the buffer's content is then unspecified.
    if (c.result > 0) {
      EXPECT_EQ(std::string(out, got), c.expected) << c.text;
    }
    EXPECT_EQ(out[c.outSize], '#') << c.text;  // nothing written past the buffer
  }
  CBase64 b64;
  char out[4];
  EXPECT_EQ(b64.Decode(nullptr, 4, out, 4), 0);
  EXPECT_EQ(b64.Decode("YWJj", 4, nullptr, 4), 0);
}

TEST(MD5, Rfc1321Vectors) {
  struct Case {
    const char* in;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetMD5String(c.in), c.digest) << c.in;
}

TEST(MD5, PiecewiseUpdatesMatchOneUpdate) {
  // Pieces that straddle the 64-byte block and the 56-byte padding boundary.
  const std::string data(200, 'x');
  // A first piece of 64 or 128 ends on a block boundary, while 63 and 65 leave a partly filled
  // block to carry over.
  for (unsigned split : {1u, 55u, 56u, 63u, 64u, 65u, 128u}) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const BYTE*>(data.data()), split);
    MD5Update(&ctx, reinterpret_cast<const BYTE*>(data.data()) + split,
              static_cast<unsigned>(data.size()) - split);
    BYTE digest[16];
    MD5Final(digest, &ctx);
    char hex[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last lands
    // in hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + i * 2, 3, "%02x", digest[i]);
    EXPECT_EQ(std::string(hex), GetMD5String(data.c_str())) << split;
  }
}

TEST(MD5, ResultsAreNotSharedBetweenThreads) {
  std::string first = GetMD5String("abc");
  std::string second = GetMD5String("");
  EXPECT_EQ(first, "900150983cd24fb0d6963f7d28e17f72");  // a later call leaves it alone
  std::vector<std::thread> threads;
  // Sized before the threads start and with one element per thread, so the counting needs no lock.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &wrong] {
      const char* in = t % 2 ? "abc" : "";
      const char* want = t % 2 ? "900150983cd24fb0d6963f7d28e17f72" : "d41d8cd98f00b204e9800998ecf8427e";
      for (int i = 0; i < 2000; ++i)
        if (GetMD5String(in) != want) ++wrong[t];
    });
  // The counts may be read only after every thread has ended.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
