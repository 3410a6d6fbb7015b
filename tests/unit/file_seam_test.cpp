// The real file system over a seam of system calls that records them and
// refuses what another user or platform would: an unprivileged user
// without /proc cannot link an unnamed file, some file systems cannot
// rename without replacing, a sync can fail. The tests run as root, so
// only the seam shows those paths.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/file_layer.hpp"
#include "support/temporary_folder.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

class RecordingCalls : public SystemCalls {
 public:
  // What the seam refuses.
  bool unprivilegedWithoutProc = false;  // every link of an unnamed file: ENOENT
  int unnamedOpenError = 0;              // O_TMPFILE refused with this errno
  bool noReplaceUnsupported = false;     // RENAME_NOREPLACE: EINVAL
  int failFsync = 0;                     // the n-th fsync fails (EIO)
  // Run once, right after the first hidden file is created.
  std::function<void()> afterCreate;
  // Run at every sync, before it.
  std::function<void()> onFsync;

  // A call that succeeded: its kind, the file it concerns and, for a link
  // or a rename, the name it gave.
  struct Event {
    std::string kind;
    ino_t file;
    std::string to;
  };
  std::vector<Event> events;
  int refusedUnnamedLinks = 0;

  int OpenAt(int folder, const char* name, int flags, unsigned mode) override {
    if ((flags & O_TMPFILE) == O_TMPFILE && unnamedOpenError != 0) {
      errno = unnamedOpenError;
      return -1;
    }
    const int fd = SystemCalls::OpenAt(folder, name, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0 && afterCreate) {
      const std::function<void()> hook = std::move(afterCreate);
      afterCreate = nullptr;
      hook();
    }
    return fd;
  }
  int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
    const bool unnamed = (flags & AT_EMPTY_PATH) != 0 || std::string(from).starts_with("/proc/");
    if (unnamed && unprivilegedWithoutProc) {
      ++refusedUnnamedLinks;
      errno = ENOENT;
      return -1;
    }
    struct stat info {};
    if ((flags & AT_EMPTY_PATH) != 0) {
      fstat(fromFolder, &info);
    } else {
      fstatat(fromFolder, from, &info, unnamed ? 0 : AT_SYMLINK_NOFOLLOW);
    }
    const int result = SystemCalls::LinkAt(fromFolder, from, toFolder, to, flags);
    if (result == 0) events.push_back({"link", info.st_ino, to});
    return result;
  }
  int RenameAt(int folder, const char* from, const char* to, unsigned flags) override {
    if (flags != 0 && noReplaceUnsupported) {
      errno = EINVAL;
      return -1;
    }
    struct stat info {};
    fstatat(folder, from, &info, AT_SYMLINK_NOFOLLOW);
    const int result = SystemCalls::RenameAt(folder, from, to, flags);
    if (result == 0) events.push_back({"rename", info.st_ino, to});
    return result;
  }
  int Fsync(int fd) override {
    if (onFsync) onFsync();
    if (--failFsync == 0) {
      errno = EIO;
      return -1;
    }
    struct stat info {};
    fstat(fd, &info);
    const int result = SystemCalls::Fsync(fd);
    if (result == 0) events.push_back({"fsync", info.st_ino, {}});
    return result;
  }

  // Whether a link or a rename gave some file the name `target`, and each
  // file that got it had been synced before.
  bool SyncedBeforeNamed(const std::string& target) const {
    bool named = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i].kind == "fsync" || events[i].to != target) continue;
      named = true;
      bool synced = false;
      for (std::size_t j = 0; j < i; ++j) {
        synced = synced || (events[j].kind == "fsync" && events[j].file == events[i].file);
      }
      if (!synced) return false;
    }
    return named;
  }
};

// The ways a file being written is held and named.
enum class Way { Unnamed, Named, LinkRefused, UnnamedRefused, NoReplaceRefused };

struct WayCase {
  Way way;
  const char* name;
};
const WayCase kWays[] = {
    {Way::Unnamed, "unnamed"},
    {Way::Named, "named"},
    {Way::LinkRefused, "unnamed, link refused"},
    {Way::UnnamedRefused, "unnamed file refused"},
    {Way::NoReplaceRefused, "named, no rename without replacing"},
};

class FileSeamTest : public ::testing::Test, public TemporaryFolder {
 protected:
  // A real file system over a fresh seam for the way.
  std::unique_ptr<FileSystem> Make(Way way) {
    calls_ = std::make_shared<RecordingCalls>();
    calls_->unprivilegedWithoutProc = way == Way::LinkRefused;
    calls_->unnamedOpenError = way == Way::UnnamedRefused ? EACCES : 0;
    calls_->noReplaceUnsupported = way == Way::NoReplaceRefused;
    const bool named = way == Way::Named || way == Way::NoReplaceRefused;
    return MakeRealFileSystem(named ? WrittenFiles::Named : WrittenFiles::UnnamedWherePossible,
                              calls_);
  }
  // Opens `name` (replacing or creating only) and writes text to it.
  static std::unique_ptr<FileChannel> Written(FileSystem& system, const std::string& name,
                                              bool createOnly, const std::string& text) {
    auto channel = createOnly ? system.OpenForCreating(name) : system.OpenForWriting(name);
    EXPECT_NE(channel, nullptr);
    if (channel) {
      EXPECT_TRUE(channel->Write(text));
    }
    return channel;
  }
  // The hidden names in the folder.
  std::vector<std::string> Hidden() const {
    std::vector<std::string> hidden;
    for (const std::string& name : FolderContents()) {
      if (name.starts_with(".")) hidden.push_back(name);
    }
    return hidden;
  }

  std::shared_ptr<RecordingCalls> calls_;
};

TEST_F(FileSeamTest, EveryWayWritesReplacesAndKeepsTheRights) {
  for (const WayCase& c : kWays) {
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (replacing ? ", replacing" : ", new"));
      fs::remove("DATA.MAT");
      if (replacing) {
        WriteText("DATA.MAT", "old\n");
        chmod("DATA.MAT", 0604);
      }
      auto system = Make(c.way);
      auto channel = Written(*system, "DATA.MAT", false, "new\n");
      ASSERT_NE(channel, nullptr);
      ASSERT_TRUE(channel->Close());
      EXPECT_EQ(ReadText("DATA.MAT"), "new\n");
      EXPECT_EQ(Hidden(), std::vector<std::string>{});
      struct stat info {};
      ASSERT_EQ(stat("DATA.MAT", &info), 0);
      if (replacing) {
        EXPECT_EQ(info.st_mode & 0777, 0604u);
      }
      // The seam did refuse the unnamed link: the file took the other path.
      EXPECT_EQ(calls_->refusedUnnamedLinks > 0, c.way == Way::LinkRefused);
    }
  }
}

TEST_F(FileSeamTest, CreatingNeverReplacesAFileThatCameMeanwhile) {
  for (const WayCase& c : kWays) {
    SCOPED_TRACE(c.name);
    fs::remove("NEW.MAT");
    auto system = Make(c.way);
    auto channel = Written(*system, "NEW.MAT", true, "mine\n");
    ASSERT_NE(channel, nullptr);
    WriteText("NEW.MAT", "theirs\n");
    EXPECT_FALSE(channel->Close());
    EXPECT_TRUE(channel->NameTaken());
    EXPECT_EQ(ReadText("NEW.MAT"), "theirs\n");
    EXPECT_EQ(Hidden(), std::vector<std::string>{});

    // With nobody in the way, the file is made.
    fs::remove("NEW.MAT");
    channel = Written(*system, "NEW.MAT", true, "mine\n");
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(channel->Close());
    EXPECT_FALSE(channel->NameTaken());
    EXPECT_EQ(ReadText("NEW.MAT"), "mine\n");
    EXPECT_EQ(Hidden(), std::vector<std::string>{});
  }
}

TEST_F(FileSeamTest, TheTextIsSyncedBeforeItTakesTheName) {
  for (const WayCase& c : kWays) {
    for (const bool createOnly : {false, true}) {
      for (const bool replacing : {false, true}) {
        if (createOnly && replacing) continue;
        SCOPED_TRACE(std::string(c.name) + (createOnly ? ", creating" : "") +
                     (replacing ? ", replacing" : ""));
        fs::remove("DATA.MAT");
        if (replacing) WriteText("DATA.MAT", "old\n");
        auto system = Make(c.way);
        auto channel = Written(*system, "DATA.MAT", createOnly, "new\n");
        ASSERT_NE(channel, nullptr);
        ASSERT_TRUE(channel->Close());
        EXPECT_TRUE(calls_->SyncedBeforeNamed("DATA.MAT"));
      }
    }
  }
}

TEST_F(FileSeamTest, AFailedSyncKeepsTheOldFileAndSaysSo) {
  struct Case {
    Way way;
    int failFsync;
    bool createOnly;
  };
  // The second sync is that of the copy an unlinkable unnamed file needs.
  for (const Case c : {Case{Way::Unnamed, 1, false}, Case{Way::Named, 1, false},
                       Case{Way::LinkRefused, 1, false}, Case{Way::LinkRefused, 2, false},
                       Case{Way::Unnamed, 1, true}, Case{Way::Named, 1, true},
                       Case{Way::LinkRefused, 2, true}}) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.way)) + " fsync " +
                 std::to_string(c.failFsync) + (c.createOnly ? " creating" : ""));
    fs::remove("DATA.MAT");
    if (!c.createOnly) WriteText("DATA.MAT", "old\n");
    auto system = Make(c.way);
    calls_->failFsync = c.failFsync;
    auto channel = Written(*system, "DATA.MAT", c.createOnly, "new\n");
    ASSERT_NE(channel, nullptr);
    EXPECT_FALSE(channel->Close());
    EXPECT_FALSE(channel->NameTaken());
    EXPECT_EQ(fs::exists("DATA.MAT"), !c.createOnly);
    if (!c.createOnly) {
      EXPECT_EQ(ReadText("DATA.MAT"), "old\n");
    }
    EXPECT_EQ(Hidden(), std::vector<std::string>{});
  }
}

TEST_F(FileSeamTest, ACleanerNeverTakesALiveWritersFile) {
  // Another writer of the same file opens while this one's hidden file is
  // held: that file stays. Once between its creation and its lock, when a
  // cleaner may take it: the writer makes another.
  for (const bool inTheWindow : {false, true}) {
    SCOPED_TRACE(inTheWindow ? "between create and lock" : "while held");
    WriteText("DATA.MAT", "old\n");
    auto system = Make(Way::Named);
    auto other = MakeRealFileSystem(WrittenFiles::Named);
    std::unique_ptr<FileChannel> second;
    if (inTheWindow) {
      calls_->afterCreate = [&] { second = other->OpenForWriting("DATA.MAT"); };
    }
    auto first = Written(*system, "DATA.MAT", false, "first\n");
    ASSERT_NE(first, nullptr);
    if (!inTheWindow) second = other->OpenForWriting("DATA.MAT");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Hidden().size(), 2u);
    ASSERT_TRUE(first->Close());
    EXPECT_EQ(ReadText("DATA.MAT"), "first\n");
    ASSERT_TRUE(second->Write("second\n"));
    ASSERT_TRUE(second->Close());
    EXPECT_EQ(ReadText("DATA.MAT"), "second\n");
    EXPECT_EQ(Hidden(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quelmar

namespace quelmar {
namespace {

// The flag a stop signal would raise, for CloseUnless.
bool stopAsked = false;
bool StopAsked() { return stopAsked; }

// A stop that comes while the text is being synced, the last long wait of
// a close, still abandons the file: it is looked at when nothing can come
// between the look and the new file taking the name.
TEST_F(FileSeamTest, AStopAskedForDuringTheSyncAbandonsTheFile) {
  for (const WayCase& c : kWays) {
    for (const bool createOnly : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (createOnly ? ", creating" : ", replacing"));
      fs::remove("DATA.MAT");
      if (!createOnly) WriteText("DATA.MAT", "old\n");
      stopAsked = false;
      auto system = Make(c.way);
      calls_->onFsync = [] { stopAsked = true; };
      auto channel = Written(*system, "DATA.MAT", createOnly, "new\n");
      ASSERT_NE(channel, nullptr);
      EXPECT_FALSE(channel->CloseUnless(StopAsked));
      EXPECT_EQ(fs::exists("DATA.MAT"), !createOnly);
      if (!createOnly) {
        EXPECT_EQ(ReadText("DATA.MAT"), "old\n");
      }
      EXPECT_EQ(Hidden(), std::vector<std::string>{});

      // Without a stop the same close puts the file in place.
      calls_->onFsync = nullptr;
      stopAsked = false;
      fs::remove("DATA.MAT");
      channel = Written(*system, "DATA.MAT", createOnly, "new\n");
      ASSERT_NE(channel, nullptr);
      ASSERT_TRUE(channel->CloseUnless(StopAsked));
      EXPECT_EQ(ReadText("DATA.MAT"), "new\n");
    }
  }
  stopAsked = false;
}

}  // namespace
}  // namespace quelmar
