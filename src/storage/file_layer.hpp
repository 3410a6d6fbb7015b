// The file layer: the status query behind the file-name checks, opening and
// closing text files, and the item reader and writer of all data files.
// Every file operation goes through a FileSystem, so tests can replace it.
#pragma once

#include <memory>
#include <string>

namespace quelmar {

struct FileStatus {
  bool validName = false;
  bool exists = false;
  bool readable = false;
  bool writable = false;
};

class TextFile {
 public:
  virtual ~TextFile() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual FileStatus Check(const std::string& name) = 0;
};

std::unique_ptr<FileSystem> MakeRealFileSystem();

}  // namespace quelmar
