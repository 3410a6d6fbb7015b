// The real items of the data files are read by a fast path for short
// decimals and by the character reader for everything else. Both must give
// the same outcome and the same float (bit for bit, the sign of zero
// included) for every item, wherever the channel's pieces end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file_system.hpp"
#include "storage/file_layer.hpp"

namespace quelmar {
namespace {

// A file in a string, handed out in pieces of a given size.
class PieceChannel : public FileChannel {
 public:
  PieceChannel(std::string text, int piece) : text_(std::move(text)), piece_(piece) {}
  int ReadCharacter() override {
    if (next_ == text_.size()) return kEndOfFile;
    return static_cast<unsigned char>(text_[next_++]);
  }
  int ReadSome(char* into, int size) override {
    if (next_ == text_.size()) return kEndOfFile;
    const std::size_t n = std::min({static_cast<std::size_t>(size), static_cast<std::size_t>(piece_),
                                    text_.size() - next_});
    std::memcpy(into, text_.data() + next_, n);
    next_ += n;
    return static_cast<int>(n);
  }
  bool Write(std::string_view) override { return false; }
  bool Close() override { return true; }
  void Discard() override {}

 private:
  std::string text_;
  int piece_;
  std::size_t next_ = 0;
};

struct Read {
  ReadOutcome outcome;
  std::uint32_t bits;
  bool operator==(const Read&) const = default;
};

std::vector<Read> ReadAll(const std::string& text, int piece, bool fast) {
  TextFile file(std::make_unique<PieceChannel>(text, piece), TextFile::Mode::Reading);
  std::vector<Read> reads;
  for (;;) {
    Real value = -1.0f;
    const ReadOutcome outcome = fast ? ReadFileItem(file, value) : ReadRealByCharacters(file, value);
    std::uint32_t bits = 0;
    if (outcome == ReadOutcome::Done) std::memcpy(&bits, &value, sizeof bits);
    reads.push_back({outcome, bits});
    if (outcome != ReadOutcome::Done) return reads;
  }
}

std::string Digits(std::mt19937_64& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
  return text;
}

// Items of every form the writer and people write: the 16-character item,
// short decimals, integers, long digit strings, leading and trailing zeros,
// exponents near and beyond the float range, halfway cases, signs, and
// a few that are not numbers.
std::vector<std::string> Items() {
  std::mt19937_64 random(2027);
  std::vector<std::string> items = {
      "0", "-0", "+0", "0.0", "-0.000000000E+00", "0E999", "-0e-999", "1.", ".5", "-.5E1",
      "16777217", "16777216.5", "33554431", "33554433", "1.00000006", "1.0000000596046448",
      "3.4028235E38", "3.4028236E38", "3.40282357E+38", "1E39", "-1e39", "1.17549435E-38",
      "1.4E-45", "7E-46", "1E-46", "2.5E-22", "1E-22", "9E-23", "9007199254740993",
      "9007199254740992E22", "123456789012345678901234567890", "0.1", "0.3", "1e", "1e+",
      "1.2.3", "12X", "--1", "+-1", "-", ".", "E5", "Inf", "-Inf", "NaN", "1E0005",
      "0.000000000000000000000000000000000000000000000000000000000000000000000000000001",
      "0.5000000894069671", "0.5000000894069672", "0.5000000298023224",
      std::string(500, '1'), "0." + std::string(450, '0') + "1",
      "0." + std::string(450, '0') + "1E450"};
  for (int i = 0; i < 6000; ++i) {
    char text[64];
    switch (i % 6) {
      case 0: {  // what the writer writes: 7 digits and three zeros
        const float x = std::ldexp(static_cast<float>(random() % 16777216) / 16777216.0f,
                                   static_cast<int>(random() % 200) - 100);
        std::snprintf(text, sizeof text, "%16.9E", (random() % 2 ? -1.0 : 1.0) * x);
        break;
      }
      case 1:  // short decimals with a point
        std::snprintf(text, sizeof text, "%s.%s", Digits(random, static_cast<int>(random() % 6)).c_str(),
                      Digits(random, static_cast<int>(random() % 8)).c_str());
        break;
      case 2:  // integers of up to 20 digits
        std::snprintf(text, sizeof text, "%s", Digits(random, 1 + static_cast<int>(random() % 20)).c_str());
        break;
      case 3:  // mantissas of up to 19 digits and exponents around the float range
        std::snprintf(text, sizeof text, "%s.%sE%d", Digits(random, 1).c_str(),
                      Digits(random, static_cast<int>(random() % 19)).c_str(),
                      static_cast<int>(random() % 100) - 50);
        break;
      case 4: {  // a float printed exactly halfway to its neighbour, and near it
        const float x = std::ldexp(static_cast<float>(random() % 8388608 + 8388608),
                                   static_cast<int>(random() % 120) - 80);
        const double half = static_cast<double>(x) + std::ldexp(static_cast<double>(x), -24);
        // 15 and 16 digits fit the fast path's mantissa; the nearest double
        // of such a decimal can be the halfway point itself.
        std::snprintf(text, sizeof text, "%.*g", 15 + static_cast<int>(random() % 22), half);
        break;
      }
      default:  // subnormals, zeros and overflow by exponent
        std::snprintf(text, sizeof text, "%s%s.%se%+d", random() % 2 ? "-" : "",
                      Digits(random, 1 + static_cast<int>(random() % 3)).c_str(),
                      Digits(random, static_cast<int>(random() % 9)).c_str(),
                      static_cast<int>(random() % 120) - 60);
        break;
    }
    items.push_back(text);
  }
  return items;
}

TEST(RealReading, TheFastPathGivesTheCharacterReadersAnswers) {
  const std::vector<std::string> items = Items();
  const char* const separators[] = {" ", "\n", "  ", "\r\n", "\t"};
  // Each item alone (it may end the file or stop the reading), then all of
  // them in one file, which passes the buffer's ends at many places.
  std::string all;
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (const std::string& text : {items[i], " " + items[i] + "  ", items[i] + "\n"}) {
      ASSERT_EQ(ReadAll(text, 4096, true), ReadAll(text, 4096, false)) << "[" << text << "]";
    }
    all += items[i] + separators[i % 5];
  }
  for (const int piece : {4096, 1024, 17, 1}) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(ReadAll(all, piece, true), ReadAll(all, piece, false));
  }
}

}  // namespace
}  // namespace quelmar
