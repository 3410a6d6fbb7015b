// A long seeded session of valid-looking commands — creating, entering,
// deleting, computing, displaying, files — typed into one run. Every
// command is followed by the workspace check of the test build; the run
// must end at the end of its input, and the memory in use must not grow
// with its length.
//
// The length is QUELMAR_SOAK_LINES (a bounded run by default; scripts/soak
// runs a million lines); QUELMAR_SOAK_SEED changes the session.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "file_commands_support.hpp"

#if defined(__SANITIZE_ADDRESS__)
// From the AddressSanitizer runtime (gcc installs no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace quelmar {
namespace {

// Bytes of heap in use now.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

long EnvironmentNumber(const char* name, long otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : otherwise;
}

// The same numbers on every platform (std:: distributions differ).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
  }

 private:
  std::uint64_t state_;
};

// Typed lines made up as they are read, so the input costs no memory
// however long it is. Every `sample` lines the heap in use is recorded.
class SoakInput : public std::streambuf {
 public:
  SoakInput(std::uint64_t seed, long lines, long sample)
      : random_(seed), remaining_(lines), sample_(sample) {}

  // The workspace the lines are typed into: arguments are mostly chosen
  // among its matrices, of fitting shapes, so that most commands run.
  void Watch(const Workspace* ws) { ws_ = ws; }
  long LinesTyped() const { return typed_; }
  const std::vector<std::size_t>& HeapSamples() const { return heap_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (remaining_ <= 0) return traits_type::eof();
    line_ = NextLine();
    // Answers to dialogs are lines of their own.
    remaining_ -= std::count(line_.begin(), line_.end(), '\n');
    typed_ += std::count(line_.begin(), line_.end(), '\n');
    if (typed_ / sample_ != sampled_) {
      sampled_ = typed_ / sample_;
      heap_.push_back(HeapInUse());
    }
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string Name() {
    static const std::vector<std::string> names = {"A", "B",  "C",   "D",
                                                   "E", "X1", "Y22", "LONGNAME10"};
    return random_.Pick(names);
  }
  std::vector<const MatrixHeader*> Stored() const {
    std::vector<const MatrixHeader*> list;
    if (ws_ != nullptr && ws_->newest != nullptr) {
      const MatrixHeader* h = ws_->newest;
      do {
        list.push_back(h);
        h = h->older;
      } while (h != ws_->newest);
    }
    return list;
  }
  // A stored matrix, rows x cols where given, if there is one.
  const MatrixHeader* Existing(int rows = 0, int cols = 0) {
    std::vector<const MatrixHeader*> fitting;
    for (const MatrixHeader* h : Stored()) {
      if ((rows == 0 || h->rows == rows) && (cols == 0 || h->cols == cols)) fitting.push_back(h);
    }
    return fitting.empty() ? nullptr : random_.Pick(fitting);
  }
  std::string Size() { return std::to_string(random_.Between(1, 6)); }
  std::string Value() {
    switch (random_.Below(5)) {
      case 0:
        return std::to_string(random_.Between(-9, 9));
      case 1:
        return std::to_string(random_.Between(1, 9)) + "/" + std::to_string(random_.Between(1, 9));
      case 2:
        return "-0." + std::to_string(random_.Between(0, 999));
      case 3:
        return std::to_string(random_.Between(1, 99)) + "E" +
               std::to_string(random_.Between(-5, 5));
      default:
        return "";
    }
  }
  // A matrix argument, sometimes a part of one.
  std::string Matrix(int rows = 0, int cols = 0) {
    const MatrixHeader* h = random_.Chance(90) ? Existing(rows, cols) : nullptr;
    if (h == nullptr && (rows != 0 || cols != 0) && random_.Chance(70)) h = Existing();
    std::string name = h != nullptr ? h->name.Trimmed() : Name();
    if (random_.Chance(15)) {
      name += "(" + std::to_string(random_.Between(1, 3)) + "-" +
              std::to_string(random_.Between(2, 6)) + ",)";
    }
    return name;
  }
  std::string File(const char* stem) {
    return "'" + std::string(stem) + std::to_string(random_.Below(3)) + "'";
  }

  std::string NextLine() {
    // A workspace of a few matrices at least, so that most commands find
    // their arguments.
    const int pick =
        Stored().size() < 4 && random_.Chance(70) ? random_.Below(20) : random_.Below(100);
    if (pick < 8) return "ZERO " + Size() + " " + Size() + " " + Name() + "\n";
    if (pick < 14) return "IDENTITY " + Size() + " " + Name() + "\n";
    if (pick < 20) {
      const int rows = random_.Between(1, 4);
      const int cols = random_.Between(1, 4);
      std::string text =
          "ENTER " + std::to_string(rows) + " " + std::to_string(cols) + " " + Name() + "\n";
      if (rows > 1 && cols > 1) text += random_.Chance(50) ? "C\n" : "\n";
      for (int k = 0; k < rows * cols; ++k) text += random_.Chance(2) ? "CANCEL\n" : Value() + "\n";
      return text;
    }
    if (pick < 23) return "CHANGE " + Matrix() + "\n" + Value() + "\n" + Value() + "\nCANCEL\n";
    if (pick < 27) return "DELETE " + Name() + (random_.Chance(30) ? " " + Name() : "") + "\n";
    if (pick < 28) return "DELETE ALL\n";
    if (pick < 40) {
      static const std::vector<std::string> two = {"ADD", "SUB", "MUL", "AUG"};
      const std::string op = random_.Pick(two);
      const MatrixHeader* a = Existing();
      if (a == nullptr) return op + " " + Matrix() + " " + Matrix() + " " + Name() + "\n";
      const std::string second = op == "MUL"   ? Matrix(a->cols, 0)
                                 : op == "AUG" ? Matrix(a->rows, 0)
                                               : Matrix(a->rows, a->cols);
      return op + " " + a->name.Trimmed() + " " + second + " " + Name() + "\n";
    }
    if (pick < 44) return "SCA " + Value() + "1 " + Matrix() + " " + Name() + "\n";
    if (pick < 46) {
      return "LIN " + Value() + "1 " + Matrix() + " " + Value() + "2 " + Matrix() + " " + Name() +
             "\n";
    }
    if (pick < 49)
      return "EXP " + Matrix() + " " + std::to_string(random_.Between(0, 6)) + " " + Name() + "\n";
    if (pick < 58) {
      static const std::vector<std::string> one = {"TRA", "INV", "RED", "DIA", "COP", "ORT"};
      return random_.Pick(one) + " " + Matrix() + " " + Name() + "\n";
    }
    if (pick < 61) return "SOL " + Matrix() + " " + Matrix() + " " + Name() + "\n";
    if (pick < 63) return "NUL " + Matrix() + " " + Name() + "\n";
    if (pick < 65) return "DOM " + Matrix() + "\n";
    if (pick < 67) return "INS " + Matrix() + " " + Matrix() + "\n";
    if (pick < 69)
      return (random_.Chance(50) ? "COL " : "ROW ") + std::to_string(random_.Between(1, 3)) + " " +
             Matrix() + " " + Name() + "\n";
    if (pick < 70) return "REN " + Name() + " " + Name() + "\n";
    if (pick < 74) return "SAVE " + Matrix() + " " + File("M") + "\n";
    if (pick < 78) return "RETRIEVE " + File("M") + " " + Name() + "\n";
    if (pick < 80) return "STORE " + File("W") + "\n";
    if (pick < 82) return "RESTORE " + File("W") + "\n";
    if (pick < 84) return "GET " + std::to_string(random_.Between(1, 4)) + " " + Name() + "\n";
    if (pick < 85 && random_.Chance(20)) return "APPEND " + Matrix() + "\n";
    if (pick < 90) return "DISPLAY " + Matrix() + "\n";
    if (pick < 92) return "DESCRIBE " + Name() + "\n";
    if (pick < 93) return random_.Chance(50) ? "LIST\n" : "WORKSPACE\n";
    if (pick < 94) return "DECIMAL " + std::to_string(random_.Between(0, 6)) + "\n";
    if (pick < 95) return random_.Chance(50) ? "WARN\n" : "NOWARN\n";
    if (pick < 96) return random_.Chance(50) ? "ECHO\n" : "NOECHO\n";
    if (pick < 97)
      return "HELP " + random_.Pick(std::vector<std::string>{"DIA", "COM", "SAV", "XYZ"}) + "\n";
    if (pick < 98) return random_.Chance(50) ? "HEIGHT 10\n" : "WIDTH 40\n";
    return random_.Chance(50) ? "YES\n" : "\n";  // an answer out of turn
  }

  Random random_;
  const Workspace* ws_ = nullptr;
  long remaining_;
  long sample_;
  long typed_ = 0;
  long sampled_ = 0;
  std::string line_;
  std::vector<std::size_t> heap_;
};

class DiscardingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override { return traits_type::not_eof(ch); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class SoakTest : public FileCommandTest {};

TEST_F(SoakTest, ALongRandomSessionKeepsTheWorkspaceSoundAndTheMemoryFlat) {
  const long lines = EnvironmentNumber("QUELMAR_SOAK_LINES", 200000);
  const auto seed = static_cast<std::uint64_t>(EnvironmentNumber("QUELMAR_SOAK_SEED", 1));
  WriteText("GROUP.DAT",
            "             2              2\n 1.000000000E+00  2.000000000E+00 \n"
            " 3.000000000E+00  4.000000000E+00 \n"
            "             1              1\n 5.000000000E-01 \n"
            "             0              0\n");
  SoakInput typed(seed, lines, std::max(1000L, lines / 50));
  ReadFrom(typed);
  DiscardingBuffer discard;
  WriteTo(discard);
  const auto started = std::chrono::steady_clock::now();
  typed.Watch(&s.workspace);
  EXPECT_EQ(RunWholeSession(), 0);  // aborts at the first broken workspace
  typed.Watch(nullptr);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The whole input was read: the run ended at its end, not before.
  EXPECT_GE(typed.LinesTyped(), lines);

  // Past the first tenth, the heap in use stays within a band: the
  // temporary storage file grows on disk, not in memory.
  const std::vector<std::size_t>& heap = typed.HeapSamples();
  ASSERT_GE(heap.size(), 10u);
  const auto settled = heap.begin() + static_cast<long>(heap.size() / 10);
  const std::size_t low = *std::min_element(settled, heap.end());
  const std::size_t high = *std::max_element(settled, heap.end());
  EXPECT_LE(high - low, 256u * 1024u) << "heap from " << low << " to " << high << " bytes";

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::cerr << "soak: " << typed.LinesTyped() << " lines in " << seconds << " s, heap in use "
            << low / 1024 << ".." << high / 1024 << " KiB, peak resident " << usage.ru_maxrss / 1024
            << " MiB\n";
}

}  // namespace
}  // namespace quelmar
