// The --import job: read a CSV or Matrix Market file and write it as a
// matrix file that Retrieve reads back, outside any session.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "interpreter/base/file_system.hpp"
#include "storage/file_layer.hpp"
#include "storage/matrix_import.hpp"

namespace quelmar {

struct ImportRequest {
  std::string source;
  std::optional<std::string> target;  // none: DefaultImportName(source)
  bool force = false;                 // replace an existing target
  // Asks whether the job should stop (a signal came): then the new file is
  // abandoned unless it has already taken the old one's place.
  bool (*stopRequested)() = nullptr;
};

// The source's last path component without its extension, upper-cased,
// with ".MAT", and without the characters a RETRIEVE name cannot hold:
// "data/prices.csv" gives "PRICES.MAT", "my_data.csv" "MYDATA.MAT".
std::string DefaultImportName(std::string_view source);

// Whether RETRIEVE can open a file of this name: at most 24 characters,
// each an upper-case letter, a digit or one of "()[]+,-./:;".
bool IsRetrievableName(std::string_view name);

// The 16-character real item of Save's layout, but with ten significant
// digits, so that reading it back gives exactly value (seven digits, as
// Save writes, do not always).
std::string ExactRealItem(float value);

// Writes matrix in Save's layout with exact items.
void WriteImportedMatrix(TextFile& file, const ImportedMatrix& matrix);

// Does the whole job. Returns the exit status: 0 when written (reported on
// out), 2 when the source or the name was refused, 1 when the file could
// not be written, the job was stopped before the file was in place, the
// report could not be written (the file stays: it is complete) or an
// exception ended the job; one line on err for each but 0. Nothing is
// written unless the whole file is.
int RunImport(FileSystem& fs, const ImportRequest& request, std::ostream& out,
              std::ostream& err);

}  // namespace quelmar
