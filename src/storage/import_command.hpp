// The --import job: read a CSV or Matrix Market file and write it as a
// matrix file that Retrieve reads back, outside any session.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/file_system.hpp"
#include "base/types.hpp"
#include "storage/file_layer.hpp"
#include "storage/matrix_import.hpp"

namespace quelmar {

struct ImportRequest {
  std::string source;                 // "-": standard input
  std::optional<std::string> target;  // none: DefaultImportName(source)
  bool force = false;                 // replace an existing target
  // Asks whether the job should stop (a signal came): then the new file is
  // abandoned unless it has already taken the old one's place.
  bool (*stopRequested)() = nullptr;
};

// The source's last path component without its extension, with the
// characters a name typed to RETRIEVE keeps, as the session keeps them,
// and ".MAT": "data/prices.csv" gives "PRICES.MAT", "my_data.csv"
// "MYDATA.MAT", "a[1].csv" "A(1).MAT".
std::string DefaultImportName(std::string_view source);

// The file the job writes: NAME read as `RETRIEVE 'NAME'` reads it
// (upper-cased, what the session drops dropped, ".MAT" added when it holds
// no point, folders included: "out/mydata" gives "OUT/MYDATA.MAT"), or the
// default name. Empty, with the reason in refusal, when RETRIEVE could not
// name it.
struct ImportTarget {
  std::string name;
  std::string refusal;
};
ImportTarget ImportTargetName(const ImportRequest& request);

// More entries than this and the job warns that commands on the matrix
// may not find room for their copies: half the pool.
constexpr int kRoomyImportEntries = kPoolSize / 2;

// The 16-character real item of Save's layout, but with ten significant
// digits, so that reading it back gives exactly value (seven digits, as
// Save writes, do not always).
std::string ExactRealItem(float value);

// Writes matrix in Save's layout with exact items.
void WriteImportedMatrix(TextFile& file, const ImportedMatrix& matrix);

// Does the whole job. Returns the exit status: 0 when written (reported on
// out, with a warning on err for a matrix over kRoomyImportEntries), 2 when the source or the name was refused, 1 when the file could
// not be written, the job was stopped before the file was in place, the
// report could not be written (the file stays: it is complete) or an
// exception ended the job; one line on err for each but 0. Nothing is
// written unless the whole file is.
int RunImport(FileSystem& fs, const ImportRequest& request, std::ostream& out,
              std::ostream& err);

}  // namespace quelmar
