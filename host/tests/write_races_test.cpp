// Writers racing for one name, on this file system and on one that can rename only by
// replacing; and writes under way when the host stops.

#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <numeric>

#include "tests/host_fixture.h"
#include "tests/seccomp_child.h"

namespace tallyvane {
namespace {

using testing_support::HostTest;
using testing_support::read_text;
using testing_support::Refusal;
using testing_support::run_refusing;
using testing_support::write_text;

namespace fs = std::filesystem;

enum class Kind { append, replace, create_new };

struct Call {
  Kind kind;
  std::string bytes;
};

std::string options_of(Kind kind) {
  switch (kind) {
    case Kind::append: return R"({"baseDir":7,"append":true})";
    case Kind::replace: return R"({"baseDir":7})";
    case Kind::create_new: return R"({"baseDir":7,"createNew":true})";
  }
  return {};
}

// What the calls leave when they run one after the other in this order, starting from
// `before`; nothing when the order is impossible (a createNew that finds the name taken
// cannot have answered ok).
std::optional<std::optional<std::string>> run_in_order(const std::vector<Call>& calls,
                                                       const std::vector<std::size_t>& order,
                                                       std::optional<std::string> before) {
  for (std::size_t i : order) {
    switch (calls[i].kind) {
      case Kind::append: before = before.value_or("") + calls[i].bytes; break;
      case Kind::replace: before = calls[i].bytes; break;
      case Kind::create_new:
        if (before) return std::nullopt;
        before = calls[i].bytes;
        break;
    }
  }
  return before;
}

// Whether some order of `calls` (those that answered ok) leaves `after`.
bool some_order_gives(const std::vector<Call>& calls, const std::optional<std::string>& before,
                      const std::optional<std::string>& after) {
  std::vector<std::size_t> order(calls.size());
  std::iota(order.begin(), order.end(), 0);
  do {
    if (run_in_order(calls, order, before) == std::optional(after)) return true;
  } while (std::next_permutation(order.begin(), order.end()));
  return false;
}

std::string describe(const std::vector<Call>& calls) {
  std::string out;
  for (const Call& c : calls) {
    out += c.kind == Kind::append ? " append " : c.kind == Kind::replace ? " replace " : " createNew ";
    out += c.bytes;
  }
  return out;
}

// A host of its own, so that a forked child (which has none of the parent's worker
// threads) can start one.
class Racers final : public HostTest {
 public:
  // One worker per call, so that the calls of a round run at once.
  Racers() { host_ = Host::start(build_app_context(test_catalogue()), platform_, 8).value(); }
  void TestBody() override {}

  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(platform_.downloads())) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Rounds of calls made at once to one new name. The texts of the rounds that end in a
  // state no order of the calls answered ok would give, or leave anything beside the name.
  std::vector<std::string> race_mismatches(int rounds) {
    const auto calls_of = [](std::initializer_list<Kind> kinds) {
      std::vector<Call> calls;
      for (Kind kind : kinds) calls.push_back({kind, std::string(3, static_cast<char>('A' + calls.size()))});
      return calls;
    };
    using enum Kind;
    struct Race {
      const char* what;
      std::vector<Call> calls;
    };
    const Race races[] = {
        {"eight appends", calls_of({append, append, append, append, append, append, append, append})},
        {"a replacing write and seven createNew",
         calls_of({replace, create_new, create_new, create_new, create_new, create_new, create_new, create_new})},
        {"createNew, replacing writes and appends",
         calls_of({create_new, append, replace, create_new, append, replace, append, create_new})},
    };
    const fs::path file = platform_.downloads() / "wettlauf.pdf";
    const std::string exists_text =
        "failed to open file at path: " + file.string() + " with error: File exists (os error 17)";
    std::vector<std::string> mismatches;
    for (const Race& race : races) {
      for (int round = 0; round < rounds; ++round) {
        fs::remove(file);
        std::vector<std::optional<HttpResponse>> responses(race.calls.size());
        for (std::size_t i = 0; i < race.calls.size(); ++i) {
          handle_command_call(*host_,
                              bytes_request("plugin:fs|write_file", race.calls[i].bytes,
                                            {{"path", "wettlauf.pdf"}, {"options", options_of(race.calls[i].kind)}}),
                              [&responses, i](HttpResponse r) { responses[i] = std::move(r); });
        }
        settle();
        std::vector<Call> answered_ok;
        std::string failures;
        for (std::size_t i = 0; i < responses.size(); ++i) {
          if (!responses[i]) {
            failures += " no reply;";
          } else if (*responses[i]->headers.find("Tallyvane-Reply-Status") == "ok") {
            answered_ok.push_back(race.calls[i]);
          } else if (const std::string text = Json::parse(responses[i]->body).get<std::string>();
                     race.calls[i].kind != Kind::create_new || text != exists_text) {
            failures += " " + text + ";";
          }
        }
        const std::optional<std::string> after = fs::exists(file) ? std::optional(read_text(file)) : std::nullopt;
        const std::string where = std::string(race.what) + ", round " + std::to_string(round) + ": ";
        if (!failures.empty()) mismatches.push_back(where + "failed:" + failures);
        if (!some_order_gives(answered_ok, std::nullopt, after))
          mismatches.push_back(where + "no order of the ok calls" + describe(answered_ok) + " gives \"" +
                               after.value_or("<absent>") + "\"");
        if (entries() != std::vector<std::string>{"wettlauf.pdf"})
          mismatches.push_back(where + "entries " + Json(entries()).dump());
      }
    }
    return mismatches;
  }
};

// renameat2 refuses every flag with EINVAL and hard links are not permitted, as on some
// network shares and FUSE file systems.
std::vector<Refusal> plain_file_system() {
  std::vector<Refusal> plain = {{SYS_renameat2, EINVAL, 4}, {SYS_linkat, EPERM}};
#ifdef SYS_link
  plain.push_back({SYS_link, EPERM});
#endif
  return plain;
}

TEST(WriteRaces, EndAsSomeOrderOfTheCallsAnsweredOkWouldLeave) {
  EXPECT_EQ(Racers().race_mismatches(10), std::vector<std::string>{}) << "this file system";
  EXPECT_EQ(run_refusing(plain_file_system(), [] { return Racers().race_mismatches(100); }),
            std::vector<std::string>{})
      << "a file system without RENAME_NOREPLACE and hard links";
}

}  // namespace
}  // namespace tallyvane
