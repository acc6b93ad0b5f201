// Resolving beneath an open folder, by the kernel's openat2 and by the walk that stands
// in for it on older kernels and in sandboxes, against a real folder with links in and out.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

#include "platform/beneath.h"
#include "platform/linux/beneath_walk.h"
#include "tests/host_fixture.h"
#include "tests/lock_holder.h"

namespace tallyvane {
namespace {

namespace fs = std::filesystem;
using linux_files::Want;
using testing_support::HostTest;
using testing_support::LockHolder;
using testing_support::write_text;

class Beneath : public HostTest {
 protected:
  void SetUp() override {
    const fs::path d = platform_.downloads();
    outside_ = platform_.root() / "outside";
    fs::create_directories(outside_ / "deep");
    fs::create_directories(d / "sub" / "deeper");
    write_text(d / "sub" / "a.txt", "a");
    write_text(d / "file.txt", "f");
    fs::create_directory_symlink("sub", d / "inner");            // stays inside
    fs::create_directory_symlink(d / "sub", d / "absolute");     // inside, but by an absolute path
    fs::create_directory_symlink("../outside", d / "up");        // leaves by ".."
    fs::create_directory_symlink(outside_, d / "out");           // leaves by an absolute path
    fs::create_symlink("sub/../../outside/deep", d / "sneaky");  // leaves half-way
    fs::create_symlink(outside_ / "missing", d / "dangling");
    auto anchor = open_anchor(d);
    ASSERT_TRUE(anchor);
    anchor_ = std::move(*anchor);
  }

  fs::path outside_;
  FileHandle anchor_;
};

TEST_F(Beneath, BothResolversGiveOneAnswerAndNoStepLeavesTheAnchor) {
  const fs::path d = platform_.downloads();
  fs::create_symlink("sub/a.txt", d / "alias");                           // a file, inside
  fs::create_symlink("../file.txt", d / "sub" / "back");                  // ".." that stays inside
  fs::create_symlink("../../sub/a.txt", d / "sub" / "deeper" / "top");    // two of them
  fs::create_symlink("../../../outside", d / "sub" / "deeper" / "over");  // one too many
  fs::create_symlink("inner/deeper/", d / "chain");                       // a link through a link
  fs::create_symlink("loop", d / "loop");
  struct Case {
    const char* relative;
    Want want;
    int error;          // 0 for success, else the error number
    const char* found;  // on success: the entry reached, beneath Downloads
  };
  const Case cases[] = {
      {"", Want::folder, 0, ""},
      {"sub", Want::folder, 0, "sub"},
      {"sub/deeper", Want::folder, 0, "sub/deeper"},
      {"sub/a.txt", Want::probe, 0, "sub/a.txt"},
      {"sub/", Want::probe, 0, "sub"},
      {"missing", Want::folder, ENOENT, ""},
      {"file.txt", Want::folder, ENOTDIR, ""},
      {"file.txt/x", Want::probe, ENOTDIR, ""},
      {"file.txt/", Want::probe, ENOTDIR, ""},
      {"inner", Want::folder, 0, "sub"},
      {"inner/a.txt", Want::probe, 0, "sub/a.txt"},
      {"inner/", Want::folder, 0, "sub"},
      {"alias", Want::probe, 0, "sub/a.txt"},
      {"alias", Want::folder, ENOTDIR, ""},
      {"alias/", Want::probe, ENOTDIR, ""},
      {"sub/back", Want::probe, 0, "file.txt"},
      {"inner/deeper/top", Want::probe, 0, "sub/a.txt"},
      {"sub/deeper/over", Want::probe, EXDEV, ""},
      {"chain", Want::folder, 0, "sub/deeper"},
      {"chain", Want::probe, 0, "sub/deeper"},
      {"loop", Want::probe, ELOOP, ""},
      {"absolute", Want::folder, EXDEV, ""},
      {"absolute/a.txt", Want::probe, EXDEV, ""},
      {"up", Want::folder, EXDEV, ""},
      {"up/deep", Want::folder, EXDEV, ""},
      {"out", Want::probe, EXDEV, ""},
      {"sneaky", Want::folder, EXDEV, ""},
      {"dangling", Want::probe, EXDEV, ""},
      {"../outside", Want::folder, EXDEV, ""},
  };
  if (!linux_files::open_beneath_kernel(anchor_, "", Want::probe)) GTEST_SKIP() << "openat2 is missing or refused here";
  for (const Case& c : cases) {
    const auto kernel = linux_files::open_beneath_kernel(anchor_, c.relative, c.want);
    const auto walk = linux_files::open_beneath_walk(anchor_, c.relative, c.want);
    for (const auto* found : {&kernel, &walk}) {
      const char* by = found == &kernel ? "kernel: " : "walk: ";
      EXPECT_EQ(*found ? 0 : found->error(), c.error) << by << c.relative;
      if (!*found || c.error != 0) continue;
      struct stat got {};
      struct stat expected {};
      ASSERT_EQ(::fstat((*found)->native(), &got), 0) << by << c.relative;
      ASSERT_EQ(::stat((d / c.found).c_str(), &expected), 0) << c.found;
      EXPECT_EQ(got.st_ino, expected.st_ino) << by << c.relative;
    }
  }
}

TEST_F(Beneath, EntriesAreNamedWithoutFollowingTheirLinks) {
  struct Case {
    const char* name;
    int error;
    EntryKind kind;
  };
  const Case cases[] = {
      {"file.txt", 0, EntryKind::regular}, {"sub", 0, EntryKind::folder},         {"dangling", 0, EntryKind::link},
      {"out", 0, EntryKind::link},         {"missing", ENOENT, EntryKind::other},
  };
  for (const Case& c : cases) {
    const auto info = entry_info(anchor_, c.name);
    EXPECT_EQ(info ? 0 : info.error(), c.error) << c.name;
    if (info) {
      EXPECT_EQ(info->kind, c.kind) << c.name;
    }
  }
  // A new file never takes the place of a link, and an open never goes through one.
  EXPECT_EQ(open_entry(anchor_, "dangling", OpenFor::create_new).error(), EEXIST);
  EXPECT_EQ(open_entry(anchor_, "dangling", OpenFor::append).error(), ELOOP);
  EXPECT_FALSE(fs::exists(outside_ / "missing"));
}

// A local process swaps the folder the page writes into with a link to a folder outside,
// as fast as it can: every write lands in the real folder or fails; nothing gets out.
// On both resolvers.
TEST_F(Beneath, AFolderSwappedForALinkDuringWritesLetsNothingOut) {
  const fs::path d = platform_.downloads();
  fs::create_directory_symlink(outside_, d / "flip");
  for (const bool walk_only : {false, true}) {
    linux_files::resolve_by_walk_only(walk_only);
    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
      while (!stop.load()) {
        if (::renameat2(AT_FDCWD, (d / "sub").c_str(), AT_FDCWD, (d / "flip").c_str(), RENAME_EXCHANGE) == 0) ++swaps;
      }
    });
    std::vector<std::pair<std::string, bool>> results;
    for (int i = 0; i < 200; ++i) {
      const std::string name = "w-" + std::to_string(walk_only) + "-" + std::to_string(i) + ".bin";
      const auto reply = send(
          bytes_request("plugin:fs|write_file", name, {{"path", "sub%2F" + name}, {"options", R"({"baseDir":7})"}}));
      results.emplace_back(name, reply && reply->reply_status == "ok");
    }
    stop = true;
    swapper.join();
    linux_files::resolve_by_walk_only(false);
    EXPECT_GT(swaps.load(), 0) << walk_only;

    std::vector<std::string> escaped;
    for (const auto& entry : fs::recursive_directory_iterator(outside_)) escaped.push_back(entry.path().string());
    EXPECT_EQ(escaped, std::vector<std::string>{(outside_ / "deep").string()}) << walk_only;
    const fs::path real = fs::is_symlink(d / "sub") ? d / "flip" : d / "sub";
    for (const auto& [name, ok] : results) {
      if (ok) {
        EXPECT_EQ(testing_support::read_text(real / name), name) << name;
      }
    }
    for (const auto& entry : fs::directory_iterator(real))
      EXPECT_FALSE(entry.path().string().ends_with(".tallyvane-partial")) << entry.path();
    // The next round starts with the folder under its own name.
    if (real != d / "sub") {
      ASSERT_EQ(::renameat2(AT_FDCWD, (d / "sub").c_str(), AT_FDCWD, real.c_str(), RENAME_EXCHANGE), 0);
    }
  }
}

TEST_F(Beneath, ALockAnotherProcessHoldsIsWaitedForOnlySoLong) {
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    milliseconds patience;
    bool holder_lets_go;  // after a short while
    bool stop_requested;  // after a short while
    int expected;
  };
  const Case cases[] = {
      {"held on", milliseconds(100), false, false, EWOULDBLOCK},
      {"held on, stopped", std::chrono::hours(1), false, true, ECANCELED},
      {"let go", std::chrono::hours(1), true, false, 0},
  };
  for (const Case& c : cases) {
    LockHolder holder(platform_.downloads() / "locked.bin");
    ASSERT_TRUE(holder.holding()) << c.what;
    auto file = open_entry(anchor_, "locked.bin", OpenFor::append);
    ASSERT_TRUE(file) << c.what;
    std::stop_source stop;
    std::thread meanwhile([&] {
      std::this_thread::sleep_for(milliseconds(100));
      if (c.holder_lets_go) holder.release();
      if (c.stop_requested) stop.request_stop();
    });
    EXPECT_EQ(lock_exclusive(*file, c.patience, stop.get_token()), c.expected) << c.what;
    meanwhile.join();
  }
  auto free_file = open_entry(anchor_, "file.txt", OpenFor::append);
  ASSERT_TRUE(free_file);
  EXPECT_EQ(lock_exclusive(*free_file, milliseconds(0)), 0);
}

}  // namespace
}  // namespace tallyvane
