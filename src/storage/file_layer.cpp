// SYSTEM: the file layer.
#include "storage/file_layer.hpp"

namespace quelmar {
namespace {

class RealFileSystem : public FileSystem {
 public:
  FileStatus Check(const std::string&) override { return {}; }
};

}  // namespace

std::unique_ptr<FileSystem> MakeRealFileSystem() {
  return std::make_unique<RealFileSystem>();
}

}  // namespace quelmar
