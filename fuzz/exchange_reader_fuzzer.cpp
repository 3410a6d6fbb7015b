// The readers of CSV and Matrix Market text: the fuzzed bytes are read as
// both. Whatever is accepted must be a matrix of rows * cols finite
// entries, at most what the pool holds, and its matrix file must read back
// through the file layer (as Retrieve reads it) to the very same floats.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/bit_cast.hpp"
#include "fuzz_support.hpp"
#include "storage/file_layer.hpp"
#include "storage/import_command.hpp"
#include "storage/matrix_import.hpp"
#include "support/string_channel.hpp"

using namespace quelmar;
using namespace quelmar::fuzz;

namespace {

void CheckAccepted(const ImportResult& result, const char* reader) {
  const std::string who = reader;
  if (!result.ok) {
    if (result.error.empty()) Fail(who + ": a refusal without a reason");
    return;
  }
  const ImportedMatrix& m = result.matrix;
  if (m.rows < 0 || m.cols < 0 || m.rows > 32767 || m.cols > 32767) Fail(who + ": bad counts");
  const std::size_t count = static_cast<std::size_t>(m.rows) * static_cast<std::size_t>(m.cols);
  if (m.entries.size() != count) Fail(who + ": entries do not match the counts");
  if (count > kMostImportedEntries) Fail(who + ": more entries than the pool holds");
  if (!m.columnNames.empty() && m.columnNames.size() != static_cast<std::size_t>(m.cols)) {
    Fail(who + ": column names do not match the columns");
  }
  if (!m.rowNames.empty() && m.rowNames.size() != static_cast<std::size_t>(m.rows)) {
    Fail(who + ": row names do not match the rows");
  }
  for (const float v : m.entries) {
    if (!std::isfinite(v)) Fail(who + ": an entry is not finite");
  }

  std::string text;
  auto out = std::make_unique<TextFile>(std::make_unique<StringChannel>(text),
                                        TextFile::Mode::Writing);
  WriteImportedMatrix(*out, m);
  if (!CloseFile(out)) Fail(who + ": writing to a string failed");
  auto in = std::make_unique<TextFile>(std::make_unique<StringChannel>(text),
                                       TextFile::Mode::Reading);
  Int16 r = -1;
  Int16 c = -1;
  if (ReadFileItem(*in, r) != ReadOutcome::Done || ReadFileItem(*in, c) != ReadOutcome::Done ||
      r != m.rows || c != m.cols) {
    Fail(who + ": the counts do not read back");
  }
  for (const float v : m.entries) {
    Real back = 0;
    if (ReadFileItem(*in, back) != ReadOutcome::Done ||
        quelmar::BitCast<std::uint32_t>(back) != quelmar::BitCast<std::uint32_t>(v)) {
      Fail(who + ": an entry does not read back as the same float");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckAccepted(ReadCsvText(text), "CSV");
  CheckAccepted(ReadMatrixMarketText(text), "Matrix Market");
  return 0;
}
