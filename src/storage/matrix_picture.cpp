#include "storage/matrix_picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "storage/matrix_export.hpp"
#include "workspace/workspace.hpp"

namespace quelmar {
namespace {

constexpr int kBand = 64;          // columns (or rows) of one band
constexpr int kMaxCell = 40;       // a small matrix is not blown up further
constexpr int kMargin = 12;
constexpr int kPanelTop = 34;      // below the title
constexpr int kCharWidth = 6;      // of the 10-unit monospace labels
constexpr int kLabelPitch = 11;    // between label baselines
constexpr int kBandGap = 4;
constexpr int kGridAlone = 900;    // longest side of a heat map's cells
constexpr int kGridBeside = 560;   // the same beside the eigenvalue plot
constexpr int kPlotSide = 360;
constexpr int kBarSlices = 40;
constexpr int kSliceHeight = 4;
constexpr int kBarHeight = kBarSlices * kSliceHeight;
// The lightest tint a nonzero entry gets, so that a tiny value never looks
// like an exact zero.
constexpr double kTintFloor = 0.15;

struct Rgb {
  int r, g, b;
};
// Blue and orange stay apart for the common colour-vision deficiencies.
constexpr Rgb kNegative{33, 102, 172};
constexpr Rgb kPositive{230, 97, 1};

// Positions in tenths at most: finer ones change nothing on a screen and
// only swell the file.
std::string Num(double value) {
  const long long tenths = std::llround(value * 10.0);
  const long long magnitude = tenths < 0 ? -tenths : tenths;
  std::string text = tenths < 0 ? "-" : "";
  text += std::to_string(magnitude / 10);
  if (magnitude % 10 != 0) text += "." + std::to_string(magnitude % 10);
  return text;
}

// The length of a well-formed UTF-8 sequence at text[i] that XML allows,
// or 0.
std::size_t CharacterLength(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
  };
  const unsigned lead = byte(i);
  const auto continuation = [&](std::size_t k, unsigned low, unsigned high) {
    return byte(k) >= low && byte(k) <= high;
  };
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(i + 1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    if (!continuation(i + 1, low, high) || !continuation(i + 2, 0x80, 0xBF)) return 0;
    // U+FFFE and U+FFFF are no XML characters.
    if (lead == 0xEF && byte(i + 1) == 0xBF && byte(i + 2) >= 0xBE) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return continuation(i + 1, low, high) && continuation(i + 2, 0x80, 0xBF) &&
                   continuation(i + 3, 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

// Text for XML content or an attribute. A file name may hold any bytes;
// whatever XML cannot carry becomes U+FFFD, so the document stays
// well-formed.
std::string Escaped(std::string_view text) {
  constexpr const char* kReplacement = "\xEF\xBF\xBD";
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (ch >= 0x80) {
      const std::size_t length = CharacterLength(text, i);
      if (length == 0) {
        out += kReplacement;
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    if (ch == '&') {
      out += "&amp;";
    } else if (ch == '<') {
      out += "&lt;";
    } else if (ch == '>') {
      out += "&gt;";
    } else if (ch == '"') {
      out += "&quot;";
    } else if (ch < 0x20 || ch == 0x7F) {
      out += kReplacement;
    } else {
      out += static_cast<char>(ch);
    }
    ++i;
  }
  return out;
}

std::string Hex(Rgb colour) {
  constexpr const char* kDigits = "0123456789abcdef";
  std::string text = "#";
  for (const int part : {colour.r, colour.g, colour.b}) {
    text += kDigits[part / 16];
    text += kDigits[part % 16];
  }
  return text;
}

// The colour of a finite nonzero value on a scale running from white to
// full colour at |value| = largest, the same on both sides of zero.
std::string Tint(double value, double largest) {
  const Rgb end = value < 0 ? kNegative : kPositive;
  const double share = largest > 0 ? std::min(1.0, std::fabs(value) / largest) : 1.0;
  const double t = kTintFloor + (1.0 - kTintFloor) * share;
  const auto mix = [&](int full) {
    return static_cast<int>(std::lround(255.0 + (full - 255.0) * t));
  };
  return Hex({mix(end.r), mix(end.g), mix(end.b)});
}

std::string Text(double x, double y, const std::string& cls, const std::string& content) {
  std::string text = "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\"";
  if (!cls.empty()) text += " class=\"" + cls + "\"";
  return text + ">" + Escaped(content) + "</text>\n";
}

// Text turned to read upward, about its anchor point.
std::string UpwardText(double x, double y, const std::string& cls, const std::string& content) {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" class=\"" + cls +
         "\" transform=\"rotate(-90 " + Num(x) + " " + Num(y) + ")\">" + Escaped(content) +
         "</text>\n";
}

std::string Rect(double x, double y, double w, double h, const std::string& paint) {
  return "<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" +
         Num(h) + "\" " + paint;
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& style) {
  return "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" +
         Num(y2) + "\" " + style + "/>\n";
}

int Width(const std::string& label) { return static_cast<int>(label.size()) * kCharWidth; }

// Every step-th label, from the first, so that labels pitch units long
// never overlap on cells of the given size.
int LabelStep(int pitch, int cell) {
  for (int step = 1;; step *= 10) {
    for (const int k : {step, 2 * step, 5 * step}) {
      if (k * cell >= pitch) return k;
    }
  }
}

struct Counts {
  bool anyFinite = false;
  Real smallest = 0;
  Real largest = 0;
  double magnitude = 0;  // the largest |value|, which sets the scale
  int zeros = 0;
  int nans = 0;
  int positiveInfinities = 0;
  int negativeInfinities = 0;

  int NonFinite() const { return nans + positiveInfinities + negativeInfinities; }
};

// The entries a heat map shows: rows x cols of them, row i at
// entries[i * stride].
struct HeatMap {
  int rows = 0;
  int cols = 0;
  const std::vector<Real>* entries = nullptr;
  int stride = 0;
  std::vector<std::string> columnLabels;

  Real At(int i, int j) const {
    return (*entries)[static_cast<std::size_t>(i) * static_cast<std::size_t>(stride) +
                      static_cast<std::size_t>(j)];
  }
};

Counts Count(const HeatMap& map) {
  Counts counts;
  for (int i = 0; i < map.rows; ++i) {
    for (int j = 0; j < map.cols; ++j) {
      const Real v = map.At(i, j);
      if (std::isnan(v)) {
        ++counts.nans;
      } else if (std::isinf(v)) {
        ++(v > 0 ? counts.positiveInfinities : counts.negativeInfinities);
      } else {
        if (v == 0) ++counts.zeros;
        if (!counts.anyFinite || v < counts.smallest) counts.smallest = v;
        if (!counts.anyFinite || v > counts.largest) counts.largest = v;
        counts.anyFinite = true;
        counts.magnitude = std::max(counts.magnitude, std::fabs(static_cast<double>(v)));
      }
    }
  }
  return counts;
}

struct Size {
  int width = 0;
  int height = 0;
};

// The colour bar from the largest value down to the smallest, in slices
// coloured as cells are, then the swatches of exact zeros and of entries
// that are not finite, with their counts.
Size DrawLegend(std::string& svg, const Counts& counts, int x, int y) {
  int widest = 0;
  int bottom = y;
  const auto label = [&](double tx, double ty, const std::string& text) {
    svg += Text(tx, ty, "", text);
    widest = std::max(widest, static_cast<int>(tx) - x + Width(text));
  };
  if (counts.anyFinite) {
    const double top = counts.largest;
    const double span = top - static_cast<double>(counts.smallest);
    for (int k = 0; k < kBarSlices; ++k) {
      const double v = top - (k + 0.5) * span / kBarSlices;
      const std::string fill = v == 0 ? "#ffffff" : Tint(v, counts.magnitude);
      svg += Rect(x, y + k * kSliceHeight, 14, kSliceHeight, "fill=\"" + fill + "\"/>\n");
    }
    svg += Rect(x, y, 14, kBarHeight, "fill=\"none\" stroke=\"#888\"/>\n");
    label(x + 20, y + 7, "max " + FormatExportValue(counts.largest));
    label(x + 20, y + kBarHeight, "min " + FormatExportValue(counts.smallest));
    if (counts.smallest < 0 && counts.largest > 0) {
      const double zero = y + kBarHeight * top / span;
      svg += Line(x - 3, zero, x + 17, zero, "stroke=\"#222\"");
      if (zero - y >= 2 * kLabelPitch && y + kBarHeight - zero >= 2 * kLabelPitch) {
        label(x + 20, zero + 3.5, "0");
      }
    }
    bottom = y + kBarHeight + 24;
  } else {
    label(x, y + 7, "no finite values");
    bottom = y + 24;
  }
  svg += Rect(x + 1, bottom - 9.5, 11, 11, "class=\"z\"/>\n");
  label(x + 20, bottom, "exact 0: " + std::to_string(counts.zeros));
  if (counts.NonFinite() > 0) {
    bottom += 18;
    svg += Rect(x, bottom - 10, 12, 12, "class=\"f\"/>\n");
    label(x + 20, bottom, "not finite: " + std::to_string(counts.NonFinite()));
    std::string kinds;
    const auto add = [&](int n, const char* what) {
      if (n == 0) return;
      if (!kinds.empty()) kinds += ", ";
      kinds += std::string(what) + " " + std::to_string(n);
    };
    add(counts.nans, "NaN");
    add(counts.positiveInfinities, "inf");
    add(counts.negativeInfinities, "-inf");
    bottom += kLabelPitch + 2;
    label(x + 20, bottom, "(" + kinds + ")");
  }
  return {widest, bottom + 4 - y};
}

// How the cells are laid out: a matrix wider than a band wraps into bands
// of columns stacked downward, one taller than a band into bands of rows
// side by side (only one of the two can happen in the pool).
enum class Bands { None, OfColumns, OfRows };

struct BandPlace {
  int firstRow, lastRow, firstCol, lastCol;  // 0-based, last excluded
  int x, y;
};

Size DrawEmpty(std::string& svg, const HeatMap& map, int x, int y) {
  svg += Rect(x + 0.5, y + 0.5, 160, 100,
              "fill=\"none\" stroke=\"#888\" stroke-dasharray=\"4 3\"/>\n");
  svg += Text(x + 80, y + 46, "m", std::to_string(map.rows) + " \xC3\x97 " + std::to_string(map.cols));
  svg += Text(x + 80, y + 62, "m", "no entries");
  return {162, 102};
}

Size DrawHeatMap(std::string& svg, const HeatMap& map, int x, int y, int longestSide) {
  if (map.rows == 0 || map.cols == 0) return DrawEmpty(svg, map, x, y);
  const Counts counts = Count(map);
  const int r = map.rows;
  const int c = map.cols;
  const Bands bands = c > kBand ? Bands::OfColumns : r > kBand ? Bands::OfRows : Bands::None;
  const int bandCount = bands == Bands::OfColumns ? (c + kBand - 1) / kBand
                        : bands == Bands::OfRows  ? (r + kBand - 1) / kBand
                                                  : 1;
  const int gaps = (bandCount - 1) * kBandGap;
  const int cellsAcross = bands == Bands::OfColumns ? kBand : bands == Bands::OfRows ? bandCount * c : c;
  const int cellsDown = bands == Bands::OfColumns ? bandCount * r : bands == Bands::OfRows ? kBand : r;
  const int gapsAcross = bands == Bands::OfRows ? gaps : 0;
  const int gapsDown = bands == Bands::OfColumns ? gaps : 0;
  const int cell = std::max(1, std::min({kMaxCell, (longestSide - gapsAcross) / cellsAcross,
                                         (longestSide - gapsDown) / cellsDown}));

  // Column labels over the first band, or over each band of rows; row
  // labels beside each band of columns, or beside the first band of rows.
  const int labelledCols = bands == Bands::OfColumns ? kBand : c;
  int widestColumn = 0;
  for (int j = 0; j < labelledCols; ++j) widestColumn = std::max(widestColumn, Width(map.columnLabels[j]));
  const bool upward = widestColumn + 2 > cell;
  const int columnStep = LabelStep(upward ? kLabelPitch : widestColumn + 4, cell);
  const int rowStep = LabelStep(kLabelPitch, cell);
  const int rowLabelWidth = Width(std::to_string(bands == Bands::OfRows ? kBand : r)) + 6;
  const auto bandLabel = [&](int first) {
    return (bands == Bands::OfColumns ? "col " : "row ") + std::to_string(first + 1);
  };
  const int bandLabelWidth = bands == Bands::None ? 0 : Width(bandLabel((bandCount - 1) * kBand)) + 8;
  const int gutter = bands == Bands::OfColumns ? bandLabelWidth : 0;
  const int below = bands == Bands::OfRows ? bandLabelWidth : 0;
  const int top = upward ? widestColumn + 6 : 14;
  const int gridX = x + gutter + rowLabelWidth;
  const int gridY = y + top;
  const int gridWidth = cellsAcross * cell + gapsAcross;
  const int gridHeight = cellsDown * cell + gapsDown;

  std::vector<BandPlace> places;
  for (int k = 0; k < bandCount; ++k) {
    if (bands == Bands::OfColumns) {
      places.push_back({0, r, k * kBand, std::min(c, (k + 1) * kBand), gridX,
                        gridY + k * (r * cell + kBandGap)});
    } else if (bands == Bands::OfRows) {
      places.push_back({k * kBand, std::min(r, (k + 1) * kBand), 0, c,
                        gridX + k * (c * cell + kBandGap), gridY});
    } else {
      places.push_back({0, r, 0, c, gridX, gridY});
    }
  }

  const double half = cell / 2.0;
  for (std::size_t k = 0; k < places.size(); ++k) {
    const BandPlace& band = places[k];
    if (k == 0 || bands == Bands::OfRows) {
      for (int j = band.firstCol; j < band.lastCol; j += columnStep) {
        const double centre = band.x + (j - band.firstCol) * cell + half;
        svg += upward ? UpwardText(centre + 3.5, gridY - 4, "", map.columnLabels[j])
                      : Text(centre, gridY - 4, "m", map.columnLabels[j]);
      }
    }
    if (k == 0 || bands == Bands::OfColumns) {
      for (int i = band.firstRow; i < band.lastRow; i += rowStep) {
        svg += Text(gridX - 4, band.y + (i - band.firstRow) * cell + half + 3.5, "e",
                    std::to_string(i + 1));
      }
    }
    if (bands == Bands::OfColumns) {
      svg += Text(x, band.y + half + 3.5, "", bandLabel(band.firstCol));
    } else if (bands == Bands::OfRows) {
      svg += UpwardText(band.x + c * half + 3.5, gridY + gridHeight + 4, "e", bandLabel(band.firstRow));
    }
  }

  for (const BandPlace& band : places) {
    for (int i = band.firstRow; i < band.lastRow; ++i) {
      for (int j = band.firstCol; j < band.lastCol; ++j) {
        const Real v = map.At(i, j);
        const double cx = band.x + (j - band.firstCol) * cell;
        const double cy = band.y + (i - band.firstRow) * cell;
        // An exact zero is white inside a grey outline; a nonzero entry
        // is never lighter than the tint floor.
        svg += v == 0 ? Rect(cx + 0.5, cy + 0.5, cell - 1, cell - 1, "class=\"z\">")
               : !std::isfinite(v) ? Rect(cx, cy, cell, cell, "class=\"f\">")
                                   : Rect(cx, cy, cell, cell, "fill=\"" + Tint(v, counts.magnitude) + "\">");
        svg += "<title>(" + std::to_string(i + 1) + ", " + map.columnLabels[j] + ") " +
               Escaped(FormatExportValue(v)) + "</title></rect>\n";
      }
    }
  }

  const Size legend = DrawLegend(svg, counts, gridX + gridWidth + 16, gridY);
  return {gridX + gridWidth + 16 + legend.width - x,
          std::max(gridY + gridHeight + below, gridY + legend.height) - y};
}

// The smallest of 1, 2 and 5 times a power of ten that is at least m.
double RoundBound(double m) {
  if (!(m > 0)) return 1;
  double unit = 1;
  while (unit > m) unit /= 10;
  while (unit * 10 <= m) unit *= 10;
  for (const double k : {1.0, 2.0, 5.0}) {
    if (k * unit >= m) return k * unit;
  }
  return 10 * unit;
}

std::string Eigenvalue(Real re, Real im) {
  std::string text = FormatExportValue(re);
  if (im > 0) text += " + " + FormatExportValue(im) + "i";
  if (im < 0) text += " - " + FormatExportValue(-im) + "i";
  return text;
}

// The eigenvalues as points of the complex plane, on axes through 0 that
// reach a round bound of the largest part, with the unit circle dotted for
// scale; a complex pair is two points mirrored on the real axis, joined.
Size DrawEigenvalues(std::string& svg, const PictureMatrix& m, int x, int y) {
  const int n = m.rows;
  const auto part = [&](int k, int column) {
    return m.entries[static_cast<std::size_t>(k) * static_cast<std::size_t>(m.cols) +
                     static_cast<std::size_t>(column)];
  };
  const auto drawn = [&](int k) { return std::isfinite(part(k, n)) && std::isfinite(part(k, n + 1)); };
  double largest = 0;
  int undrawn = 0;
  for (int k = 0; k < n; ++k) {
    if (!drawn(k)) {
      ++undrawn;
      continue;
    }
    largest = std::max({largest, std::fabs(static_cast<double>(part(k, n))),
                        std::fabs(static_cast<double>(part(k, n + 1)))});
  }
  double bound = RoundBound(largest);
  // Beyond single precision the bound is the largest part itself.
  if (!std::isfinite(static_cast<Real>(bound))) bound = largest;
  const std::string reach = FormatExportValue(static_cast<Real>(bound));

  svg += Text(x, y + 10, "", "eigenvalues" + (m.sourceName.empty() ? "" : " of " + m.sourceName));
  const int top = y + 16;
  const double side = kPlotSide;
  const double cx = x + side / 2;
  const double cy = top + side / 2;
  const double h = side / 2 - 24;
  const double scale = h / bound;
  svg += Rect(x + 0.5, top + 0.5, side, side, "fill=\"none\" stroke=\"#ccc\"/>\n");
  svg += "<clipPath id=\"plane\">" + Rect(x, top, side, side, "/>") + "</clipPath>\n";
  svg += Line(x, cy, x + side, cy, "stroke=\"#999\"");
  svg += Line(cx, top, cx, top + side, "stroke=\"#999\"");
  svg += "<circle cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) + "\" r=\"" + Num(scale) +
         "\" fill=\"none\" stroke=\"#666\" stroke-dasharray=\"1 3\" clip-path=\"url(#plane)\"/>\n";
  svg += Line(cx + h, cy - 3, cx + h, cy + 3, "stroke=\"#222\"");
  svg += Line(cx - h, cy - 3, cx - h, cy + 3, "stroke=\"#222\"");
  svg += Line(cx - 3, cy - h, cx + 3, cy - h, "stroke=\"#222\"");
  svg += Line(cx - 3, cy + h, cx + 3, cy + h, "stroke=\"#222\"");
  svg += Text(cx + h, cy + 14, "m", reach);
  svg += Text(cx - h, cy + 14, "m", "-" + reach);
  svg += Text(cx + 6, cy - h + 3.5, "", reach + "i");
  svg += Text(cx + 6, cy + h + 3.5, "", "-" + reach + "i");
  svg += Text(x + side - 4, cy - 5, "e", "Re");
  svg += Text(cx + 6, top + 12, "", "Im");
  for (int k = 0; k < n; ++k) {
    if (drawn(k) && part(k, n + 1) > 0) {
      const double px = cx + part(k, n) * scale;
      const double py = part(k, n + 1) * scale;
      svg += Line(px, cy - py, px, cy + py, "stroke=\"#999\" stroke-dasharray=\"3 2\"");
    }
  }
  for (int k = 0; k < n; ++k) {
    if (!drawn(k)) continue;
    svg += "<circle cx=\"" + Num(cx + part(k, n) * scale) + "\" cy=\"" +
           Num(cy - part(k, n + 1) * scale) + "\" r=\"4\" fill=\"#222\"><title>\xCE\xBB" +
           std::to_string(k + 1) + " = " + Eigenvalue(part(k, n), part(k, n + 1)) +
           "</title></circle>\n";
  }
  int height = 16 + kPlotSide + 1;
  if (undrawn > 0) {
    svg += Text(x, top + side + 14, "", std::to_string(undrawn) + " not finite, not drawn");
    height += 18;
  }
  return {kPlotSide + 1, height};
}

// A complex pair's columns are named by the first of them, as 3re and 3im.
std::vector<std::string> EigenvectorLabels(const PictureMatrix& m) {
  const int n = m.rows;
  std::vector<std::string> labels;
  for (int j = 0; j < n; ++j) {
    const Real im = m.entries[static_cast<std::size_t>(j) * static_cast<std::size_t>(m.cols) +
                              static_cast<std::size_t>(n + 1)];
    if (im > 0 && j + 1 < n) {
      labels.push_back(std::to_string(j + 1) + "re");
      labels.push_back(std::to_string(j + 1) + "im");
      ++j;
    } else {
      labels.push_back(std::to_string(j + 1));
    }
  }
  return labels;
}

}  // namespace

std::string MatrixPictureSvg(const PictureMatrix& m) {
  const bool eigen = m.eigenvectors && m.rows > 0 && m.cols == m.rows + 2;
  HeatMap map;
  map.rows = m.rows;
  map.cols = eigen ? m.rows : m.cols;
  map.entries = &m.entries;
  map.stride = m.cols;
  if (eigen) {
    map.columnLabels = EigenvectorLabels(m);
  } else {
    for (int j = 0; j < m.cols; ++j) map.columnLabels.push_back(std::to_string(j + 1));
  }
  std::string title = m.name + ": " + std::to_string(m.rows) + " \xC3\x97 " + std::to_string(m.cols);
  if (eigen) {
    title += ", eigenvectors and eigenvalues" + (m.sourceName.empty() ? "" : " of " + m.sourceName);
  }

  std::string body = Text(kMargin, kMargin + 14, "t", title);
  const Size heat = DrawHeatMap(body, map, kMargin, kPanelTop, eigen ? kGridBeside : kGridAlone);
  int right = kMargin + heat.width;
  int bottom = kPanelTop + heat.height;
  if (eigen) {
    const Size plot = DrawEigenvalues(body, m, right + 24, kPanelTop);
    right += 24 + plot.width;
    bottom = std::max(bottom, kPanelTop + plot.height);
  }
  // The title is drawn 1.6 times as large as the labels.
  right = std::max(right, kMargin + Width(title) * 8 / 5);
  const std::string width = std::to_string(right + kMargin);
  const std::string height = std::to_string(bottom + kMargin);

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
         "\" viewBox=\"0 0 " + width + " " + height + "\">\n";
  svg += "<style>text{font-family:monospace;font-size:10px;fill:#222}"
         ".t{font-size:16px;font-weight:bold}.e{text-anchor:end}.m{text-anchor:middle}"
         ".z{fill:#fff;stroke:#c8c8c8}.f{fill:url(#nf)}</style>\n";
  // Entries that are not finite: dark and yellow stripes, unlike any tint
  // of the scale.
  svg += "<defs><pattern id=\"nf\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
         "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#f5d000\"/>"
         "<rect width=\"3\" height=\"6\" fill=\"#222\"/></pattern></defs>\n";
  svg += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"#fff\"/>\n";
  svg += body;
  svg += "</svg>\n";
  return svg;
}

std::string MatrixPicture(const Workspace& ws, const MatrixHeader& header) {
  PictureMatrix m;
  m.name = header.name.Trimmed();
  m.rows = header.rows;
  m.cols = header.cols;
  m.eigenvectors = header.kind == MatrixKind::Eigenvectors;
  if (m.eigenvectors) m.sourceName = header.sourceName.Trimmed();
  // The pool holds a matrix column by column. A zero is drawn as a file
  // keeps it, without its sign, so that this picture is the one --export
  // draws from the stored workspace.
  m.entries.reserve(static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.cols));
  for (int i = 1; i <= m.rows; ++i) {
    for (int j = 1; j <= m.cols; ++j) {
      const Real v = ws.pool[ElementPosition(header.start, i, j, header.rows)];
      m.entries.push_back(v == 0 ? Real{0} : v);
    }
  }
  return MatrixPictureSvg(m);
}

std::optional<std::string> MatrixPicture(const Workspace& ws, std::string_view name) {
  const MatrixHeader* header = FindMatrix(ws, name.data(), static_cast<int>(name.size()));
  if (header == nullptr) return std::nullopt;
  return MatrixPicture(ws, *header);
}

}  // namespace quelmar
