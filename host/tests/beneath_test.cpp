// Resolving beneath an open folder, by the kernel's openat2 and by the walk that stands
// in for it on older kernels and in sandboxes, against a real folder with links in and out.

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <iostream>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/beneath.h"
#include "platform/linux/beneath_walk.h"
#include "tests/host_fixture.h"
#include "tests/lock_holder.h"
#include "tests/seccomp_child.h"

namespace tallyvane {
namespace {

namespace fs = std::filesystem;
using linux_files::Want;
using testing_support::HostTest;
using linux_files::Resolver;
using testing_support::LockHolder;
using testing_support::Refusal;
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
  // Where openat2 is missing or refused the walk is the only resolver: its rows still run.
  const bool have_kernel = linux_files::open_beneath_kernel(anchor_, "", Want::probe).ok();
  for (const Case& c : cases) {
    const auto kernel = linux_files::open_beneath_kernel(anchor_, c.relative, c.want);
    const auto walk = linux_files::open_beneath_walk(anchor_, c.relative, c.want);
    for (const auto* found : {&kernel, &walk}) {
      if (found == &kernel && !have_kernel) continue;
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

// The folders a ".." steps back over are swapped, as fast as a local process can, with
// folders of the same shape outside: a step back that lands elsewhere is noticed and
// walked again from the anchor, so no answer is an entry outside.
TEST_F(Beneath, FoldersSwappedDuringDotDotStepsLetNothingOut) {
  const fs::path d = platform_.downloads();
  fs::create_directories(outside_ / "sub" / "deeper");
  write_text(outside_ / "marker.txt", "outside");
  write_text(d / "marker.txt", "inside");
  fs::create_symlink("sub/deeper/../../marker.txt", d / "hop");
  struct stat inside {};
  ASSERT_EQ(::stat((d / "marker.txt").c_str(), &inside), 0);
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!stop.load()) {
      if (::renameat2(AT_FDCWD, (d / "sub").c_str(), AT_FDCWD, (outside_ / "sub").c_str(), RENAME_EXCHANGE) == 0)
        ++swaps;
    }
  });
  long found = 0;
  long outside = 0;
  for (int i = 0; i < 20000; ++i) {
    const auto entry = linux_files::open_beneath_walk(anchor_, i % 2 ? "hop" : "sub/deeper/../../marker.txt", Want::probe);
    struct stat st {};
    if (!entry || ::fstat(entry->native(), &st) != 0) continue;
    ++found;
    if (st.st_ino != inside.st_ino) ++outside;
  }
  stop = true;
  swapper.join();
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(found, 0);
  EXPECT_EQ(outside, 0) << "of " << found;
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

// ---- Permissions, cost and the choice of resolver, as a user whom permissions bind ----

constexpr uid_t k_nobody = 65534;

// Runs `body` in a forked child under `refusals`, as a user whom permissions bind: nobody
// when the tests run as root (as in CI, where root passes every permission check).
std::vector<std::string> run_unprivileged(const std::vector<Refusal>& refusals,
                                          const std::function<std::vector<std::string>()>& body) {
  return testing_support::run_refusing(refusals, [&]() -> std::vector<std::string> {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(k_nobody, k_nobody, k_nobody) != 0 ||
                             ::setresuid(k_nobody, k_nobody, k_nobody) != 0))
      return {"could not become nobody"};
    return body();
  });
}

// Gives every folder below `folder` back to its owner, so that it can be removed.
void open_up(const fs::path& folder) {
  ::chmod(folder.c_str(), 0700);
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) open_up(it->path());
  }
}

// A throw-away folder owned by the user `run_unprivileged` runs as.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "tallyvane-beneath-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    if (!path_.empty() && ::geteuid() == 0 && ::chown(path_.c_str(), k_nobody, k_nobody) != 0) path_.clear();
  }
  ~Scratch() {
    if (path_.empty()) return;
    open_up(path_);
    std::error_code error;
    fs::remove_all(path_, error);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool have_openat2() {
  auto anchor = open_anchor(fs::temp_directory_path());
  return anchor && linux_files::open_beneath_kernel(*anchor, "", Want::probe).ok();
}

const char* want_name(Want want) { return want == Want::folder ? "folder" : "probe"; }

std::string outcome(const SysResult<FileHandle>& found) {
  if (!found) return "error " + std::to_string(found.error());
  struct stat st {};
  if (::fstat(found->native(), &st) != 0) return "fstat failed";
  return "inode " + std::to_string(st.st_ino);
}

// The two resolvers on one path; a text when they differ.
std::optional<std::string> difference(const FileHandle& anchor, const std::string& relative, Want want) {
  const std::string kernel = outcome(linux_files::open_beneath_kernel(anchor, relative, want));
  const std::string walk = outcome(linux_files::open_beneath_walk(anchor, relative, want));
  if (kernel == walk) return std::nullopt;
  return "\"" + relative + "\" " + want_name(want) + ": kernel " + kernel + ", walk " + walk;
}

// Names are looked up with leave to search the folder they are in, "." and ".." included;
// a trailing "/" looks nothing up in the folder it names; a folder handle needs leave to
// read. On both resolvers, with the error the kernel gives.
TEST(BeneathAsAUser, BothResolversAskForThePermissionsTheKernelAsksFor) {
  const bool kernel = have_openat2();
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const auto mismatches = run_unprivileged({}, [&] {
    const fs::path d = scratch.path() / "Downloads";
    fs::create_directories(d / "sub" / "deeper");
    for (const char* folder : {"locked", "ro", "wx"}) fs::create_directory(d / folder);
    write_text(d / "sub" / "in.txt", "in");
    write_text(d / "ro" / "in.txt", "ro");
    fs::create_symlink("locked/../sub", d / "l");
    fs::create_symlink("ro/", d / "lro");
    fs::create_symlink("ro/.", d / "lrodot");
    fs::create_symlink("../ro/", d / "sub" / "up");
    fs::create_symlink("sub/..", d / "lup");
    fs::create_symlink("sub/deeper/../../ro", d / "round");
    ::chmod((d / "locked").c_str(), 0000);
    ::chmod((d / "ro").c_str(), 0600);
    ::chmod((d / "wx").c_str(), 0300);
    auto anchor = open_anchor(d);
    if (!anchor) return std::vector<std::string>{"no anchor"};

    struct Case {
      const char* relative;
      Want want;
      int error;  // 0 for success
    };
    const Case cases[] = {
        {"l", Want::folder, EACCES},  // ".." out of a folder that may not be searched
        {"l/in.txt", Want::probe, EACCES},
        {"locked", Want::probe, 0},
        {"locked/", Want::probe, 0},  // the slash looks nothing up in it
        {"locked", Want::folder, EACCES},
        {"locked/x", Want::probe, EACCES},
        {"ro/", Want::probe, 0},
        {"ro", Want::folder, 0},  // readable, though not searchable
        {"ro/in.txt", Want::probe, EACCES},
        {"lro", Want::probe, 0},
        {"lro/", Want::folder, 0},
        {"lrodot", Want::probe, EACCES},  // "." is looked up in ro
        {"sub/up", Want::probe, 0},
        {"sub/up/", Want::folder, 0},
        {"round", Want::folder, 0},
        {"wx", Want::folder, EACCES},
        {"wx/", Want::probe, 0},
        {"wx/missing", Want::probe, ENOENT},
        {"lup", Want::folder, 0},
        {"lup/ro/", Want::probe, 0},
    };
    std::vector<std::string> wrong;
    for (const Case& c : cases) {
      for (const bool by_kernel : {false, true}) {
        if (by_kernel && !kernel) continue;
        const auto found = by_kernel ? linux_files::open_beneath_kernel(*anchor, c.relative, c.want)
                                     : linux_files::open_beneath_walk(*anchor, c.relative, c.want);
        const int error = found ? 0 : found.error();
        if (error != c.error)
          wrong.push_back(std::string(by_kernel ? "kernel " : "walk ") + c.relative + " " + want_name(c.want) +
                          ": error " + std::to_string(error) + ", expected " + std::to_string(c.error));
      }
      if (kernel) {
        if (auto differs = difference(*anchor, c.relative, c.want)) wrong.push_back(*differs);
      }
    }
    return wrong;
  });
  EXPECT_EQ(mismatches, std::vector<std::string>{});
}

// Random trees of folders (modes 000 to 700, Downloads itself now and then not
// searchable), files and links with targets of every kind, and random paths through
// them: the walk gives every answer the kernel gives, the same error or the same entry.
TEST(BeneathAsAUser, TheWalkAnswersRandomPathsInRandomTreesAsTheKernelDoes) {
  if (!have_openat2()) GTEST_SKIP() << "openat2 is missing or refused here: nothing to compare with";
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const auto report = run_unprivileged({}, [&] {
    std::mt19937 random(22);  // the engine's sequence is fixed by the standard
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    // One to four components after `start`, now and then with a trailing "/".
    const auto components = [&](std::string start, const std::vector<std::string>& from) {
      for (unsigned part = 0, parts = 1 + random() % 4; part < parts; ++part) {
        if (!start.empty()) start += '/';
        start += pick(from);
      }
      if (random() % 4 == 0) start += '/';
      return start;
    };
    const std::vector<std::string> folder_names = {"a", "b", "c", "d"};
    const std::vector<std::string> target_parts = {"a", "b", "c", "f", "l", "m", "..", "..", ".", "out"};
    const std::vector<std::string> path_parts = {"a", "b", "c", "d", "f", "g", "l", "m", "n", ".", "..", "x"};
    const int anchor_modes[] = {0700, 0700, 0700, 0500, 0600, 0400};
    std::vector<std::string> found;
    long compared = 0;
    for (int tree = 0; tree < 40; ++tree) {
      const fs::path root = scratch.path() / ("tree-" + std::to_string(tree));
      const fs::path d = root / "Downloads";
      fs::create_directories(d);
      fs::create_directories(root / "out" / "a");
      write_text(root / "out" / "f", "outside");
      std::vector<std::string> folders = {""};
      const auto below = [&](const std::string& folder, const std::string& name) {
        return folder.empty() ? name : folder + "/" + name;
      };
      for (int i = 0; i < 10; ++i) {
        const std::string folder = below(pick(folders), pick(folder_names));
        if (fs::create_directory(d / folder)) folders.push_back(folder);
      }
      for (int i = 0; i < 5; ++i) {
        const fs::path file = d / below(pick(folders), random() % 2 ? "f" : "g");
        if (!fs::exists(file)) write_text(file, "x");
      }
      for (int i = 0; i < 12; ++i) {
        const std::string target = components(random() % 12 == 0 ? (d / "a").string() : "", target_parts);
        ::symlink(target.c_str(), (d / below(pick(folders), pick({"l", "m", "n"}))).c_str());
      }
      // Deepest first, so that every folder can still be reached to change its mode.
      for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        const int mode = it->empty() ? anchor_modes[random() % std::size(anchor_modes)] : (random() % 8) << 6;
        ::chmod((d / *it).c_str(), static_cast<mode_t>(mode));
      }
      auto anchor = open_anchor(d);
      if (!anchor) return std::vector<std::string>{"tree " + std::to_string(tree) + ": no anchor"};
      for (int query = 0; query < 150; ++query) {
        const std::string path = components("", path_parts);
        for (const Want want : {Want::probe, Want::folder}) {
          ++compared;
          if (auto differs = difference(*anchor, path, want))
            found.push_back("tree " + std::to_string(tree) + ": " + *differs);
        }
      }
    }
    found.push_back("compared " + std::to_string(compared));
    return found;
  });
  ASSERT_FALSE(report.empty());
  std::cout << "[ figures  ] " << report.back() << " answers of each resolver\n";
  EXPECT_EQ(std::vector<std::string>(report.begin(), report.end() - 1), std::vector<std::string>{});
  EXPECT_TRUE(report.back().starts_with("compared ")) << report.back();
}

// The choice of resolver is made once, and only on an answer that shows openat2 itself
// refused: a Downloads folder that may not be searched at that moment decides nothing.
TEST(BeneathAsAUser, TheResolverIsChosenOnlyByARefusalOfTheCallItself) {
  if (!have_openat2()) GTEST_SKIP() << "openat2 is missing or refused here";
  struct Case {
    const char* what;
    std::vector<Refusal> refusals;
    mode_t downloads_mode;
    Resolver expected;
  };
  const Case cases[] = {
      {"openat2 allowed", {}, 0700, Resolver::kernel},
      {"openat2 allowed, Downloads not searchable", {}, 0600, Resolver::kernel},
      {"a sandbox answering EACCES", {{SYS_openat2, EACCES}}, 0700, Resolver::walk},
      {"a sandbox answering EACCES, Downloads not searchable", {{SYS_openat2, EACCES}}, 0600, Resolver::walk},
      {"a sandbox answering EPERM", {{SYS_openat2, EPERM}}, 0700, Resolver::walk},
      {"a kernel without openat2", {{SYS_openat2, ENOSYS}}, 0600, Resolver::walk},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    ASSERT_FALSE(scratch.path().empty());
    const auto chosen = run_unprivileged(c.refusals, [&] {
      const fs::path d = scratch.path() / "Downloads";
      fs::create_directory(d);
      write_text(d / "in.txt", "in");
      ::chmod(d.c_str(), c.downloads_mode);
      auto anchor = open_anchor(d);
      if (!anchor) return std::vector<std::string>{"no anchor"};
      linux_files::resolve_by_walk_only(false);
      const int first = reach_beneath(*anchor, "in.txt");
      ::chmod(d.c_str(), 0700);
      const int then = reach_beneath(*anchor, "in.txt");
      return std::vector<std::string>{std::to_string(static_cast<int>(linux_files::chosen_resolver())),
                                      std::to_string(first), std::to_string(then)};
    });
    const int expected_first = c.downloads_mode == 0700 ? 0 : EACCES;
    EXPECT_EQ(chosen, (std::vector<std::string>{std::to_string(static_cast<int>(c.expected)),
                                                std::to_string(expected_first), "0"}))
        << c.what;
  }
}

// Removes the chain `name`/`name`/… `depth` folders deep below `base` (with the files in
// it), deepest first: no recursion holds a handle per level.
void remove_chain(const fs::path& base, const std::string& name, int depth) {
  std::string chain;
  for (int i = 0; i < depth; ++i) chain += (i == 0 ? "" : "/") + name;
  for (; !chain.empty(); chain.resize(chain.size() > name.size() ? chain.size() - name.size() - 1 : 0)) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(base / chain, error)) {
      if (entry.path().filename() != name) fs::remove_all(entry.path(), error);
    }
    fs::remove(base / chain, error);
  }
}

// 39 links whose targets hold 400 "x/.." each, below a folder 400 deep: a step back over
// ".." costs one lookup, so the walk answers in a time of the order of the kernel's.
// Prints both times; asserts only the answer.
TEST(BeneathCost, DotDotStepsInLinkTargetsBelowADeepFolder) {
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const fs::path d = scratch.path() / "Downloads";
  constexpr int k_depth = 400;
  constexpr int k_links = 39;
  std::string deep;
  for (int i = 0; i < k_depth; ++i) deep += "d/";
  fs::create_directories(d / deep / "x");
  write_text(d / deep / "end.txt", "end");
  std::string back_and_forth;
  for (int i = 0; i < 400; ++i) back_and_forth += "x/../";
  for (int i = 1; i <= k_links; ++i) {
    const std::string next = i == k_links ? "end.txt" : "l" + std::to_string(i + 1);
    fs::create_symlink(back_and_forth + next, d / deep / ("l" + std::to_string(i)));
  }
  auto anchor = open_anchor(d);
  ASSERT_TRUE(anchor);
  struct stat expected {};
  ASSERT_EQ(::stat((d / deep / "end.txt").c_str(), &expected), 0);
  const bool kernel = have_openat2();
  for (const bool by_kernel : {false, true}) {
    if (by_kernel && !kernel) continue;
    const char* by = by_kernel ? "kernel" : "walk";
    // The kernel answers EAGAIN when any rename on the system meets one of the 15,600 ".."
    // steps, as the other tests running beside this one rename all the time: asked again
    // until they are done.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::chrono::steady_clock::time_point start;
    SysResult<FileHandle> found = SysResult<FileHandle>::failure(EAGAIN);
    do {
      start = std::chrono::steady_clock::now();
      found = by_kernel ? linux_files::open_beneath_kernel(*anchor, deep + "l1", Want::probe)
                        : linux_files::open_beneath_walk(*anchor, deep + "l1", Want::probe);
    } while (!found && found.error() == EAGAIN && by_kernel && std::chrono::steady_clock::now() < give_up);
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    if (!found && found.error() == EAGAIN && by_kernel) {
      std::cout << "[ figures  ] kernel: renames elsewhere kept the lookup from finishing for 30 s\n";
      continue;
    }
    ASSERT_TRUE(found) << by << ": error " << found.error();
    struct stat got {};
    ASSERT_EQ(::fstat(found->native(), &got), 0);
    EXPECT_EQ(got.st_ino, expected.st_ino) << by;
    std::cout << "[ figures  ] " << by << ": " << k_links << " links of 400 \"x/..\" below " << k_depth
              << " folders in " << took.count() << " ms\n";
  }
  remove_chain(d, "d", k_depth);
}

// A path 1,000 folders deep, and links at its bottom 900 folders back up (to a file, to a
// folder), with room for only a few handles: the walk holds two, not one per level.
TEST(BeneathCost, ADeepPathNeedsNoHandlePerLevel) {
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const fs::path d = scratch.path() / "Downloads";
  constexpr int k_depth = 1000;
  constexpr int k_back = 900;
  std::string deep;
  for (int i = 0; i < k_depth; ++i) deep += "a/";
  fs::create_directory(d);
  {
    // Folder by folder from a handle: the whole path is longer than a path may be.
    FileHandle folder(::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < k_depth && folder; ++i) {
      ::mkdirat(folder.native(), "a", 0700);
      folder = FileHandle(::openat(folder.native(), "a", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ASSERT_TRUE(folder);
    std::string up;
    for (int i = 0; i < k_back; ++i) up += "../";
    ASSERT_EQ(::symlinkat((up + "f.txt").c_str(), folder.native(), "back"), 0);
    ASSERT_EQ(::symlinkat(up.c_str(), folder.native(), "up"), 0);
  }
  std::string landing;
  for (int i = 0; i < k_depth - k_back; ++i) landing += "a/";
  write_text(d / landing / "f.txt", "f");
  const auto errors = testing_support::run_refusing({}, [&] {
    const rlimit few{24, 24};
    if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return std::vector<std::string>{"setrlimit failed"};
    auto anchor = open_anchor(d);
    if (!anchor) return std::vector<std::string>{"no anchor: " + std::to_string(anchor.error())};
    std::vector<std::string> wrong;
    for (const Want want : {Want::probe, Want::folder}) {
      const std::string path = deep + (want == Want::probe ? "back" : "up");
      const auto found = linux_files::open_beneath_walk(*anchor, path, want);
      if (!found) wrong.push_back(std::string(want_name(want)) + ": error " + std::to_string(found.error()));
    }
    return wrong;
  });
  EXPECT_EQ(errors, std::vector<std::string>{});
  remove_chain(d, "a", k_depth);
}

}  // namespace
}  // namespace tallyvane
