// The SVG pictures: small cases pinned byte for byte and each well-formed
// to an XML parser, the size bound over the shapes the pool can hold, the
// colours that tell signs, zeros and tiny values apart, and a workspace
// matrix drawn as the same data given row by row.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/workspace_types.hpp"
#include "file_commands_support.hpp"
#include "storage/export_command.hpp"
#include "storage/matrix_picture.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

constexpr Real kNaN = std::numeric_limits<Real>::quiet_NaN();
constexpr Real kInf = std::numeric_limits<Real>::infinity();

PictureMatrix Plain(const std::string& name, int rows, int cols,
                    const std::function<Real(int, int)>& entry) {
  PictureMatrix m;
  m.name = name;
  m.rows = rows;
  m.cols = cols;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) m.entries.push_back(entry(i, j));
  }
  return m;
}

PictureMatrix Listed(const std::string& name, int rows, int cols, std::vector<Real> entries) {
  PictureMatrix m;
  m.name = name;
  m.rows = rows;
  m.cols = cols;
  m.entries = std::move(entries);
  return m;
}

// A Diagonalize result of a 3 x 3 matrix: a complex pair 0.5 +- 0.75i in
// columns 1 and 2 (its real and imaginary part), then the real -2.
PictureMatrix EigenResult() {
  PictureMatrix m = Listed("AEIG", 3, 5,
                           {1, 0, 0.25f, 0.5f, 0.75f,       //
                            0.5f, -0.5f, 1, 0.5f, -0.75f,   //
                            -0.25f, 1, -0.5f, -2, 0});
  m.eigenvectors = true;
  m.sourceName = "A";
  return m;
}

struct PinnedCase {
  const char* file;
  std::function<PictureMatrix()> make;
};

const PinnedCase kPinned[] = {
    // Both signs, exact zeros (one negative) beside values of 1e-30.
    {"signs", [] {
       return Listed("SIGNS.MAT", 3, 4,
                     {-2, 0, 1.5f, -0.0f, 1e-30f, -1e-30f, -0.5f, 0.25f, 3, -1, 0, 7});
     }},
    {"not_finite", [] { return Listed("NAN.MAT", 2, 3, {kNaN, 1, -kInf, kInf, -2, 0}); }},
    {"eigen_pair", EigenResult},
    {"empty", [] { return Listed("EMPTY.MAT", 0, 3, {}); }},
    // Wraps into 64 bands of 64 columns.
    {"row_4096", [] {
       return Plain("ROW.MAT", 1, 4096,
                    [](int, int j) { return static_cast<Real>((j * 37) % 101 - 50) / 8; });
     }},
    // A band of both signs inside exact zeros.
    {"square_64", [] {
       return Plain("SQUARE.MAT", 64, 64, [](int i, int j) {
         return std::abs(i - j) < 20 ? static_cast<Real>(i - j) / 16 : 0.0f;
       });
     }},
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("matrix_picture_test." + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (!keep_) fs::remove_all(folder_);
  }

  // The file where svg was written, for xmllint or for a look.
  fs::path Write(const std::string& name, const std::string& svg) {
    const fs::path path = folder_ / (name + ".svg");
    std::ofstream(path, std::ios::binary) << svg;
    return path;
  }

  static bool WellFormed(const fs::path& path) {
    const std::string command = "xmllint --noout '" + path.string() + "'";
    return std::system(command.c_str()) == 0;
  }

  fs::path folder_;
  bool keep_ = false;  // for a look at what differs
};

TEST_F(PictureFiles, SmallCasesArePinnedAndWellFormed) {
  for (const PinnedCase& c : kPinned) {
    const std::string svg = MatrixPictureSvg(c.make());
    const fs::path written = Write(c.file, svg);
    EXPECT_TRUE(WellFormed(written)) << c.file;
    const fs::path pinned = fs::path(QUELMAR_TEST_DATA) / "pictures" / (std::string(c.file) + ".svg");
    ASSERT_TRUE(fs::exists(pinned)) << pinned;
    if (svg != ReadFile(pinned)) {
      ADD_FAILURE() << c.file << " differs from " << pinned << ": diff it with " << written;
      keep_ = true;
    }
  }
}

struct Drawn {
  int width = 0;
  int height = 0;
  int cells = 0;   // tooltips of entries
  int points = 0;  // tooltips of eigenvalues
};

Drawn Measure(const std::string& svg) {
  Drawn d;
  std::smatch size;
  if (std::regex_search(svg, size, std::regex("<svg [^>]*width=\"(\\d+)\" height=\"(\\d+)\""))) {
    d.width = std::stoi(size[1]);
    d.height = std::stoi(size[2]);
  }
  for (std::size_t at = 0; (at = svg.find("<title>(", at)) != std::string::npos; ++at) ++d.cells;
  for (std::size_t at = 0; (at = svg.find("<title>\xCE\xBB", at)) != std::string::npos; ++at) ++d.points;
  return d;
}

TEST_F(PictureFiles, EveryShapeTheWorkspaceHoldsStaysBoundedAndWellFormed) {
  struct Shape {
    int rows, cols;
    bool eigen;
  };
  const Shape shapes[] = {{1, 1, false},    {3, 0, false},   {40, 40, false}, {64, 64, false},
                          {2, 2048, false}, {1, 4096, false}, {63, 65, false}, {65, 63, false},
                          {4096, 1, false}, {1000, 4, false}, {50, 52, true},  {1, 3, true}};
  for (const Shape& s : shapes) {
    PictureMatrix m = Plain("M", s.rows, s.cols, [](int i, int j) {
      return static_cast<Real>((i * 7 + j * 3) % 11) - 5;
    });
    m.eigenvectors = s.eigen;
    m.sourceName = "A";
    const std::string svg = MatrixPictureSvg(m);
    const Drawn d = Measure(svg);
    const std::string shape = std::to_string(s.rows) + " x " + std::to_string(s.cols);
    EXPECT_GT(d.width, 0) << shape;
    EXPECT_LE(d.width, 1200) << shape;
    EXPECT_LE(d.height, 1200) << shape;
    EXPECT_EQ(d.cells, s.rows * (s.eigen ? s.rows : s.cols)) << shape;
    EXPECT_EQ(d.points, s.eigen ? s.rows : 0) << shape;
    EXPECT_TRUE(WellFormed(Write("shape", svg))) << shape;
  }
}

// A file name may hold any bytes; the document must stay XML.
TEST_F(PictureFiles, NamesThatXmlCannotCarryAreReplaced) {
  for (const std::string& name :
       {std::string("a&b<c>\"d\".MAT"), std::string("bad\xFF\xC3.MAT"), std::string("tab\there.MAT"),
        std::string("\xED\xA0\x80surrogate.MAT"), std::string("caf\xC3\xA9.MAT")}) {
    const std::string svg = MatrixPictureSvg(Listed(name, 1, 1, {1}));
    EXPECT_TRUE(WellFormed(Write("name", svg))) << name;
  }
  EXPECT_NE(MatrixPictureSvg(Listed("caf\xC3\xA9.MAT", 1, 1, {1})).find("caf\xC3\xA9.MAT"),
            std::string::npos);
}

std::string FillOf(const std::string& svg, const std::string& tooltip) {
  const std::size_t title = svg.find("<title>" + tooltip + "</title>");
  if (title == std::string::npos) return "no cell " + tooltip;
  const std::size_t rect = svg.rfind("<rect ", title);
  const std::string element = svg.substr(rect, title - rect);
  std::smatch paint;
  if (std::regex_search(element, paint, std::regex("(fill=\"#[0-9a-f]{6}\"|class=\"[a-z]\")"))) {
    return paint[1];
  }
  return "unpainted " + element;
}

// Full blue at the most negative, full orange at the largest magnitude on
// the other side, white outlined zeros of either sign, and a value 1e-30
// of the largest still visibly tinted.
TEST(MatrixPictureTest, ColoursTellSignsZerosAndTinyValuesApart) {
  const std::string svg = MatrixPictureSvg(Listed("C", 1, 6, {-4, 4, 0, -0.0f, 4e-30f, kNaN}));
  EXPECT_EQ(FillOf(svg, "(1, 1) -4"), "fill=\"#2166ac\"");
  EXPECT_EQ(FillOf(svg, "(1, 2) 4"), "fill=\"#e66101\"");
  EXPECT_EQ(FillOf(svg, "(1, 3) 0"), "class=\"z\"");
  EXPECT_EQ(FillOf(svg, "(1, 4) -0"), "class=\"z\"");
  const std::string tiny = FillOf(svg, "(1, 5) 4e-30");
  EXPECT_NE(tiny, "class=\"z\"");
  EXPECT_NE(tiny, "fill=\"#ffffff\"");
  EXPECT_EQ(FillOf(svg, "(1, 6) nan"), "class=\"f\"");
  EXPECT_NE(svg.find("not finite: 1"), std::string::npos);
  EXPECT_NE(svg.find("exact 0: 2"), std::string::npos);
}

TEST(MatrixPictureTest, ComplexPairColumnsAreLabelledAsAPair) {
  const std::string svg = MatrixPictureSvg(EigenResult());
  EXPECT_EQ(FillOf(svg, "(2, 1re) 0.5"), FillOf(MatrixPictureSvg(Listed("X", 1, 2, {0.5f, 1})), "(1, 1) 0.5"));
  EXPECT_NE(svg.find("<title>(3, 1im) 1</title>"), std::string::npos);
  EXPECT_NE(svg.find("<title>(1, 3) 0.25</title>"), std::string::npos);
  EXPECT_NE(svg.find("\xCE\xBB" "1 = 0.5 + 0.75i"), std::string::npos);
  EXPECT_NE(svg.find("\xCE\xBB" "2 = 0.5 - 0.75i"), std::string::npos);
  EXPECT_NE(svg.find("\xCE\xBB" "3 = -2<"), std::string::npos);
}

// The pool holds a matrix column by column; the picture shows it as the
// same matrix given row by row, under its stored name and kind.
TEST(MatrixPictureTest, AWorkspaceMatrixIsDrawnFromThePool) {
  Workspace ws;
  Shortage shortage = Shortage::None;
  MatrixHeader* a = AllocateMatrix(ws, 2, 3, 0, MatrixName("A"), shortage);
  ASSERT_NE(a, nullptr);
  const std::vector<Real> byRows = {1, -2, 3, 0, 5, -6};
  for (int i = 1; i <= 2; ++i) {
    for (int j = 1; j <= 3; ++j) ws.pool[ElementPosition(a->start, i, j, 2)] = byRows[(i - 1) * 3 + j - 1];
  }
  EXPECT_EQ(MatrixPicture(ws, *a), MatrixPictureSvg(Listed("A", 2, 3, byRows)));
  EXPECT_EQ(MatrixPicture(ws, "A"), MatrixPictureSvg(Listed("A", 2, 3, byRows)));
  EXPECT_EQ(MatrixPicture(ws, "B"), std::nullopt);

  const PictureMatrix eigen = EigenResult();
  MatrixHeader* e = AllocateMatrix(ws, 3, 5, 0, MatrixName("AEIG"), shortage);
  ASSERT_NE(e, nullptr);
  e->kind = MatrixKind::Eigenvectors;
  e->sourceName = MatrixName("A");
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 5; ++j) ws.pool[ElementPosition(e->start, i, j, 3)] = eigen.entries[(i - 1) * 5 + j - 1];
  }
  EXPECT_EQ(MatrixPicture(ws, "AEIG"), MatrixPictureSvg(eigen));
}

// The page draws the session's matrices and offers the picture as a file:
// it must be the one --export draws from the stored workspace file, though
// the file keeps no sign of zero.
using StoredPictureTest = FileCommandTest;

TEST_F(StoredPictureTest, ASessionMatrixIsDrawnAsItsStoredFileDraws) {
  Run("ide 3 a");
  Run("dia a");
  const Real values[] = {-0.0f, 0.0f, -1.5f, 2.0f};
  Store("Z", 2, 2, [&](int i, int j) { return values[(i - 1) * 2 + j - 1]; });
  Store("ZEIG", 1, 3, [&](int, int j) { return -values[j - 1]; }, MatrixKind::Eigenvectors, "Z");
  Run("sto 'w'");
  for (const char* name : {"A", "AEIG", "Z", "ZEIG"}) {
    ExportRequest request;
    request.source = "W.WOR";
    request.matrixName = name;
    request.output = "-";
    request.format = ExportFormat::Svg;
    const ExportOutcome exported = RunExport(*s.fileSystem, request);
    ASSERT_EQ(exported.status, 0) << name << ": " << exported.message;
    EXPECT_EQ(MatrixPicture(s.workspace, name), exported.data) << name;
  }
}

}  // namespace
}  // namespace quelmar
