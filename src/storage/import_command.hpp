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
// out), 2 when refused, 1 when the file could not be written (one line on
// err for both); nothing is written unless the whole file is.
int RunImport(FileSystem& fs, const ImportRequest& request, std::ostream& out,
              std::ostream& err);

}  // namespace quelmar
