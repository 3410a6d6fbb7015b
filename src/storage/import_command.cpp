#include "storage/import_command.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/escaped_failure.hpp"
#include "base/file_names.hpp"
#include "storage/matrix_files.hpp"

namespace quelmar {
namespace {

// Retrieve takes file names of at most this many characters.
constexpr std::size_t kLongestTargetName = kFileNameLength;

// What the report and the refusals call the source.
std::string SourceLabel(const ImportRequest& request) {
  return request.source == "-" ? "standard input" : request.source;
}

// The source opened for reading, or null when it cannot be read. It is
// read a line at a time: nothing bounds its size, and what is held stays
// small whatever it is. A FIFO or a pipe is read as its writer writes it.
std::unique_ptr<TextFile> OpenSource(FileSystem& fs, const ImportRequest& request) {
  std::unique_ptr<FileChannel> channel =
      request.source == "-" ? fs.OpenStandardInput(request.stopRequested)
                            : fs.OpenStreamForReading(request.source, request.stopRequested);
  if (!channel) return nullptr;
  return std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Reading);
}

int Refused(std::ostream& err, const std::string& what) {
  err << "quelmar: " << what << '\n';
  return 2;
}

int NotWritten(std::ostream& err, const std::string& what) {
  err << "quelmar: " << what << '\n';
  return 1;
}

bool Stopped(const ImportRequest& request) {
  return request.stopRequested != nullptr && request.stopRequested();
}

}  // namespace

std::string DefaultImportName(std::string_view source) {
  const std::size_t slash = source.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? source : source.substr(slash + 1);
  // A leading point marks a hidden file, not an extension.
  const std::size_t point = base.find_last_of('.');
  if (point != std::string_view::npos && point > 0) base = base.substr(0, point);
  // What the session keeps of the name typed between quotes; a quote
  // would end it there, so none is kept.
  std::string name = TypedFileNameText(base);
  std::erase(name, '\'');
  return name + ".MAT";
}

ImportTarget ImportTargetName(const ImportRequest& request) {
  if (!request.target) {
    const std::string name = DefaultImportName(request.source);
    if (request.source == "-") return {"", "standard input needs a NAME to write"};
    if (name == ".MAT") {
      return {"", request.source + ": no file name can be made of it; give a NAME"};
    }
    if (name.size() > kLongestTargetName) {
      return {"", name + ": over the 24 characters of a file name; give a NAME: quelmar "
                         "--import FILE NAME"};
    }
    return {name, ""};
  }
  const std::string& typed = *request.target;
  const std::string text = TypedFileNameText(typed);
  if (text.find('\'') != std::string::npos) {
    return {"", typed + ": a quote would end the name typed to RETRIEVE"};
  }
  if (text.empty()) return {"", typed + ": names no file RETRIEVE can open"};
  // Retrieve would cut ".MAT" short rather than refuse the name; a file
  // written under such a name would surprise, so it is refused here.
  const bool extended = text.find('.') == std::string::npos;
  if (text.size() + (extended ? 4 : 0) > kLongestTargetName) {
    return {"", (extended ? text + ".MAT" : text) + ": over the 24 characters of a file name"};
  }
  FileName name(text);
  AddDefaultExtension(name, ".MAT");
  return {name.Trimmed(), ""};
}

std::string ExactRealItem(float value) {
  if (value == 0) return std::signbit(value) ? "-0.000000000E+00" : " 0.000000000E+00";
  // Ten significant digits, correctly rounded from the exact binary value;
  // nine already single out every float. Exponents of floats have two
  // digits, so the item keeps its 16 characters.
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.9E", std::fabs(static_cast<double>(value)));
  return (value < 0 ? "-" : " ") + std::string(digits);
}

void WriteImportedMatrix(TextFile& file, const ImportedMatrix& matrix) {
  WriteMatrixLayout(file, static_cast<Int16>(matrix.rows), static_cast<Int16>(matrix.cols),
                    [&](int i, int j) {
                      const std::size_t at = static_cast<std::size_t>(i - 1) * matrix.cols + (j - 1);
                      file.Put(ExactRealItem(matrix.entries[at]));
                    });
}

namespace {

int Import(FileSystem& fs, const ImportRequest& request, std::ostream& out,
           std::ostream& err) {
  const ImportTarget named = ImportTargetName(request);
  if (named.name.empty()) return Refused(err, named.refusal);
  const std::string& target = named.name;
  const std::string from = SourceLabel(request);
  // Without --force the file is made only if none of that name exists
  // when it takes its name, so a writer that loses a race is refused too.
  // An existing one is refused before the source is read as well, since
  // standard input or a pipe cannot be read twice.
  const auto exists = [&] { return Refused(err, target + " exists; --force replaces it"); };
  FileStatus status = fs.Check(target);
  if (!status.validName) return Refused(err, target + ": not a usable file name");
  if (status.exists && !request.force) return exists();

  std::unique_ptr<TextFile> source = OpenSource(fs, request);
  if (!source) return Refused(err, from + ": cannot be read");
  const ImportResult result = ReadExchangeFile(*source);
  (void)CloseFile(source);  // only read: nothing to keep or lose
  // A stop ends a wait on a pipe as a failed read: it is no fault of the
  // source.
  if (!result.ok && Stopped(request)) {
    return NotWritten(err, target + ": not written: the job was stopped");
  }
  if (!result.ok) return Refused(err, from + ": " + result.error);
  const ImportedMatrix& matrix = result.matrix;

  status = fs.Check(target);
  if (status.exists && !request.force) return exists();
  if (Stopped(request)) return NotWritten(err, target + ": not written: the job was stopped");
  std::unique_ptr<FileChannel> channel =
      !status.writable ? nullptr
      : request.force  ? fs.OpenForWriting(target)
                       : fs.OpenForCreating(target);
  if (!channel && !request.force && fs.Check(target).exists) return exists();
  if (!channel) return NotWritten(err, target + ": cannot be written");
  auto file = std::make_unique<TextFile>(std::move(channel), TextFile::Mode::Writing, target);
  WriteImportedMatrix(*file, matrix);
  // A stop asked for up to the moment the file would take its name
  // abandons it: the old file stays as it was.
  if (!file->CloseUnless(request.stopRequested)) {
    if (Stopped(request)) return NotWritten(err, target + ": not written: the job was stopped");
    if (file->NameTaken()) return exists();
    err << "quelmar: " << target << ": could not be written; nothing was changed\n";
    return 1;
  }

  const int entries = matrix.rows * matrix.cols;
  if (entries > kRoomyImportEntries) {
    // The pool holds every matrix of a session and the copies commands
    // make of their operands, so a matrix this large may leave too little.
    err << "quelmar: warning: " << target << " holds " << entries << " entries, more than "
        << kRoomyImportEntries << " (half the " << kPoolSize
        << " of the workspace): commands on it may not find room for their copies\n";
    err.flush();
  }
  out << "Wrote " << target << ": " << matrix.rows << " x " << matrix.cols << " matrix from "
      << from << '\n';
  if (!matrix.columnNames.empty()) {
    out << "Column names:";
    const char* separator = " ";
    for (const std::string& name : matrix.columnNames) {
      out << separator << name;
      separator = ", ";
    }
    out << '\n';
  }
  if (!matrix.rowNames.empty()) {
    out << "Row names:";
    const char* separator = " ";
    for (const std::string& name : matrix.rowNames) {
      out << separator << name;
      separator = ", ";
    }
    out << '\n';
  }
  out.flush();
  if (!out) {
    return NotWritten(err, "standard output could not be written; " + target + " was written");
  }
  return 0;
}

}  // namespace

int RunImport(FileSystem& fs, const ImportRequest& request, std::ostream& out,
              std::ostream& err) {
  try {
    return Import(fs, request, out, err);
  } catch (...) {
    // Unwinding discarded any file still being written.
    ReportEscapedFailure(err, ": the job ends, with no file half-written");
    return 1;
  }
}

}  // namespace quelmar
