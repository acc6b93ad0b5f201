// Writers racing for one name, on this file system and on one that can rename only by
// replacing; and writes under way when the host stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

#include "tests/host_fixture.h"
#include "tests/seccomp_child.h"

namespace tallyvane {
namespace {

using testing_support::HostTest;
using testing_support::plain_file_system;
using testing_support::read_text;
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

  // Writes under way when the host stops, each held by the platform before its first write
  // (or its sync) until the stop comes. The texts of the calls that end otherwise than
  // expected, or of files left half-written or beside the names.
  std::vector<std::string> stopped_write_mismatches() {
    const std::string big(300000, 'n');
    struct Write {
      std::string name;
      Kind kind;
      std::optional<std::string> before;  // the file's content first; none: no file
    };
    const Write writes[] = {
        {"alt.pdf", Kind::replace, "the old invoice"},
        {"neu.pdf", Kind::create_new, std::nullopt},
        {"log.bin", Kind::append, "head:"},
        {"frisch.log", Kind::append, std::nullopt},
        {"spaet.pdf", Kind::replace, std::nullopt},  // queued behind the four running
    };
    struct Case {
      const char* what;
      bool in_sync;       // held in the sync (all bytes out) rather than before a write
      const char* begun;  // how a begun write answers: "ok", or its error text ("{}": the path)
    };
    const Case cases[] = {
        {"stopped while writing", false,
         "failed to write bytes to file at path: {} with error: Operation canceled (os error 125)"},
        {"stopped while syncing", true, "ok"},
    };
    std::vector<std::string> mismatches;
    for (const Case& c : cases) {
      // Four workers: the fifth write waits in the queue.
      host_ = Host::start(build_app_context(test_catalogue()), platform_, 4).value();
      const fs::path d = platform_.downloads();
      for (const auto& entry : fs::directory_iterator(d)) fs::remove(entry.path());
      for (const Write& w : writes)
        if (w.before) write_text(d / w.name, *w.before);

      std::mutex mutex;
      std::condition_variable changed;
      int held = 0;
      const std::stop_token stop = host_->pool().stop_token();
      const auto hold = [&] {
        {
          std::lock_guard lock(mutex);
          ++held;
        }
        changed.notify_all();
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      };
      platform_.before_syncs(c.in_sync ? std::function<void()>(hold) : nullptr);
      platform_.before_writes(c.in_sync ? std::function<void()>() : hold, 65536);

      std::vector<std::optional<HttpResponse>> responses(std::size(writes));
      for (std::size_t i = 0; i < std::size(writes); ++i) {
        handle_command_call(*host_,
                            bytes_request("plugin:fs|write_file", big,
                                          {{"path", writes[i].name}, {"options", options_of(writes[i].kind)}}),
                            [&responses, i](HttpResponse r) { responses[i] = std::move(r); });
      }
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held >= 4; });
      }
      if (!host_->pool().stop(std::chrono::minutes(5))) mismatches.push_back(std::string(c.what) + ": still busy");
      platform_.run_posted();
      platform_.before_syncs(nullptr);
      platform_.before_writes(nullptr);

      std::vector<std::string> expected_entries;
      for (std::size_t i = 0; i < std::size(writes); ++i) {
        const Write& w = writes[i];
        const std::string shown = d.string() + "/" + w.name;
        const bool queued = w.name == "spaet.pdf";
        std::string expect =
            queued ? "failed to open file at path: " + shown + " with error: Operation canceled (os error 125)"
                   : c.begun;
        if (const auto at = expect.find("{}"); at != std::string::npos) expect.replace(at, 2, shown);
        const std::string got = !responses[i] ? "no reply"
                                : *responses[i]->headers.find("Tallyvane-Reply-Status") == "ok"
                                    ? "ok"
                                    : Json::parse(responses[i]->body).get<std::string>();
        const std::string where = std::string(c.what) + ", " + w.name;
        if (got != expect) mismatches.push_back(where + ": answered \"" + got + "\"");
        // Whole or absent: what the answer says.
        std::optional<std::string> content = w.before;
        if (got == "ok") content = w.kind == Kind::append ? w.before.value_or("") + big : big;
        const fs::path file = d / w.name;
        const std::optional<std::string> now = fs::exists(file) ? std::optional(read_text(file)) : std::nullopt;
        if (now != content)
          mismatches.push_back(where + ": holds " + (now ? std::to_string(now->size()) + " bytes" : "nothing"));
        if (content) expected_entries.push_back(w.name);
      }
      std::sort(expected_entries.begin(), expected_entries.end());
      if (entries() != expected_entries)
        mismatches.push_back(std::string(c.what) + ": entries " + Json(entries()).dump());
    }
    return mismatches;
  }

  // A createNew whose wait for its claim's lock ends without it (the patience spent, the
  // stop), the lock free again right after: the unfilled claim goes with the answer. The
  // answers and entries that differ.
  std::vector<std::string> freed_claim_mismatches() {
    const fs::path d = platform_.downloads();
    std::vector<std::string> mismatches;
    for (const int ended : {EWOULDBLOCK, ECANCELED}) {
      for (const auto& entry : fs::directory_iterator(d)) fs::remove(entry.path());
      bool first = true;  // the one call of the round runs on one worker
      platform_.instead_of_locks(
          [&](const FileHandle& file, std::chrono::milliseconds patience, const std::stop_token& stop) {
            return std::exchange(first, false) ? ended : lock_exclusive(file, patience, stop);
          });
      const auto reply = send(bytes_request("plugin:fs|write_file", "CCC",
                                            {{"path", "frei.pdf"}, {"options", options_of(Kind::create_new)}}));
      platform_.instead_of_locks(nullptr);
      const std::string expected =
          "failed to open file at path: " + (d / "frei.pdf").string() + " with error: " + os_error_text(ended);
      const std::string got = !reply ? "no reply" : reply->message();
      if (got != expected) mismatches.push_back("answered \"" + got + "\"");
      if (!entries().empty()) mismatches.push_back(os_error_text(ended) + ": entries " + Json(entries()).dump());
    }
    return mismatches;
  }

  // A createNew that has claimed a new name meets another writer that took the claim's
  // lock first. The claimer's wait ends without the lock: its patience spent at once, the
  // stop, or at once with the error that the file system answers every lock conflict with
  // (EACCES from SMB shares, EIO or ENOLCK from some FUSE file systems). The other writer
  // goes on only once the claimer has answered, or has come to remove the claim; a third
  // writer, waiting for its lock meanwhile, goes on once the other writer has answered;
  // and the claimer's removal waits for both. The texts of the cases that end with the name
  // not holding what some order of the writers that answered ok gives (the empty claim
  // before them at most), anything beside the name, or a descriptor or lock left.
  std::vector<std::string> met_writer_mismatches() {
    enum class Ends { patience, stop, conflict };
    struct Case {
      std::string what;
      Kind other;
      Ends ends;
      int conflict = EWOULDBLOCK;  // the file system's answer to a lock another writer holds
      std::optional<Kind> third = std::nullopt;
    };
    std::vector<Case> cases = {
        {"a replacing write, the patience spent", Kind::replace, Ends::patience},
        {"an append, the patience spent", Kind::append, Ends::patience},
        {"a replacing write, the stop", Kind::replace, Ends::stop},
        {"an append, the stop", Kind::append, Ends::stop},
    };
    for (const int conflict : {EACCES, EIO, ENOLCK}) {
      const std::string answered = ", conflicts answered " + os_error_text(conflict);
      cases.push_back({"an append" + answered, Kind::append, Ends::conflict, conflict});
      cases.push_back({"a replacing write" + answered, Kind::replace, Ends::conflict, conflict});
      cases.push_back(
          {"a replacing write, an append waiting" + answered, Kind::replace, Ends::conflict, conflict, Kind::append});
    }
    using std::chrono::milliseconds;
    constexpr auto k_bound = std::chrono::seconds(30);  // only a broken order waits that long
    std::vector<std::string> mismatches;
    for (const Case& c : cases) {
      host_ = Host::start(build_app_context(test_catalogue()), platform_, 4).value();
      const fs::path d = platform_.downloads();
      for (const auto& entry : fs::directory_iterator(d)) fs::remove(entry.path());
      const std::size_t descriptors_before = open_descriptors();

      // One lock attempt as this case's file system answers it.
      const auto attempt = [&c](const FileHandle& file, milliseconds patience, const std::stop_token& stop) {
        if (c.ends != Ends::conflict) return lock_exclusive(file, patience, stop);
        const int error = lock_exclusive(file, milliseconds(0));
        return error == EWOULDBLOCK ? c.conflict : error;
      };
      std::mutex mutex;
      std::condition_variable changed;
      std::map<std::thread::id, int> writers;  // by the order of their first lock
      bool claimer_waits = false, other_holds = false, third_waits = false;
      bool claimer_on = false, other_on = false, third_on = false;
      bool removing = false, others_answered = false;
      const auto wait_for = [&](std::unique_lock<std::mutex>& lock, const bool& flag) {
        changed.notify_all();
        changed.wait_for(lock, k_bound, [&] { return flag; });
      };
      platform_.instead_of_locks([&](const FileHandle& file, milliseconds patience, const std::stop_token& stop) {
        std::unique_lock lock(mutex);
        const auto [at, first] = writers.emplace(std::this_thread::get_id(), static_cast<int>(writers.size()));
        const int writer = at->second;
        if (first && writer == 0) {  // the claimer, alone so far, about to wait for its claim
          claimer_waits = true;
          wait_for(lock, claimer_on);
          lock.unlock();
          return attempt(file, c.ends == Ends::patience ? milliseconds(0) : patience, stop);
        }
        if (first && writer == 2) {  // the third writer, waiting until the other has answered
          third_waits = true;
          wait_for(lock, third_on);
        }
        lock.unlock();
        const int error = attempt(file, patience, stop);
        if (first && writer == 1) {  // the other writer, holding the claim's lock from here
          lock.lock();
          other_holds = error == 0;
          wait_for(lock, other_on);
        }
        return error;
      });
      platform_.before_removes([&](const std::string&) {
        std::unique_lock lock(mutex);
        removing = true;
        wait_for(lock, others_answered);
      });

      std::optional<HttpResponse> claimer;
      std::optional<HttpResponse> other;
      std::optional<HttpResponse> third;
      const auto write = [&](std::optional<HttpResponse>& answer, Kind kind, const std::string& bytes) {
        handle_command_call(
            *host_,
            bytes_request("plugin:fs|write_file", bytes, {{"path", "treffen.pdf"}, {"options", options_of(kind)}}),
            [&answer](HttpResponse r) { answer = std::move(r); });
      };
      const auto until = [&](const std::function<bool()>& done) {
        const auto limit = std::chrono::steady_clock::now() + k_bound;
        while (!done() && std::chrono::steady_clock::now() < limit) platform_.wait_and_run_posted(milliseconds(10));
      };
      const auto flag = [&](const bool& f) {
        std::lock_guard lock(mutex);
        return f;
      };
      const auto set = [&](bool& f) {
        std::lock_guard lock(mutex);
        f = true;
        changed.notify_all();
      };

      write(claimer, Kind::create_new, "CCC");
      until([&] { return flag(claimer_waits); });
      write(other, c.other, "OOO");
      until([&] { return flag(other_holds); });
      if (c.third) {
        write(third, *c.third, "TTT");
        until([&] { return flag(third_waits); });
      }
      set(claimer_on);
      std::jthread stopper;
      if (c.ends == Ends::stop) stopper = std::jthread([this] { host_->pool().stop(std::chrono::minutes(1)); });
      until([&] { return claimer || flag(removing); });
      set(other_on);
      until([&] { return other.has_value(); });
      if (c.third) {
        set(third_on);
        until([&] { return third.has_value(); });
      }
      set(others_answered);
      until([&] { return claimer.has_value(); });
      if (stopper.joinable()) stopper.join();
      platform_.instead_of_locks(nullptr);
      platform_.before_removes(nullptr);

      const auto status = [](const std::optional<HttpResponse>& r) {
        return !r ? std::string("no reply") : *r->headers.find("Tallyvane-Reply-Status");
      };
      const fs::path file = d / "treffen.pdf";
      const std::optional<std::string> now = fs::exists(file) ? std::optional(read_text(file)) : std::nullopt;
      const std::string where = c.what + ": ";
      if (!flag(other_holds)) mismatches.push_back(where + "the other writer never held the claim's lock");
      // The answer of the claimer's lock, as it came.
      const int ended = c.ends == Ends::patience ? EWOULDBLOCK : c.ends == Ends::stop ? ECANCELED : c.conflict;
      const std::string expected =
          "failed to open file at path: " + file.string() + " with error: " + os_error_text(ended);
      const std::string got =
          status(claimer) == "error" ? Json::parse(claimer->body).get<std::string>() : status(claimer);
      if (got != expected) mismatches.push_back(where + "the claimer answered \"" + got + "\"");
      std::vector<Call> answered_ok;
      std::string answers;
      std::vector<std::pair<const std::optional<HttpResponse>*, Call>> writes = {{&other, {c.other, "OOO"}}};
      if (c.third) writes.push_back({&third, {*c.third, "TTT"}});
      for (const auto& [answer, call] : writes) {
        answers += " " + status(*answer) + describe({call}) + ";";
        if (status(*answer) == "ok") answered_ok.push_back(call);
      }
      if (!some_order_gives(answered_ok, std::nullopt, now) && !some_order_gives(answered_ok, "", now))
        mismatches.push_back(where + "answered" + answers + " the name holds " +
                             (now ? "\"" + *now + "\"" : "nothing"));
      const auto left = entries();
      if (!left.empty() && left != std::vector<std::string>{"treffen.pdf"})
        mismatches.push_back(where + "entries " + Json(left).dump());
      if (now) {
        auto named = open_entry(*open_anchor(d), "treffen.pdf", OpenFor::write_existing);
        if (!named || lock_exclusive(*named, milliseconds(0)) != 0) mismatches.push_back(where + "the name is locked");
      }
      if (open_descriptors() != descriptors_before) mismatches.push_back(where + "descriptors left open");
    }
    return mismatches;
  }

  // Descriptors this process has open.
  static std::size_t open_descriptors() {
    const auto all = fs::directory_iterator("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(fs::begin(all), fs::end(all)));
  }
};

TEST(WriteRaces, EndAsSomeOrderOfTheCallsAnsweredOkWouldLeave) {
  EXPECT_EQ(Racers().race_mismatches(10), std::vector<std::string>{}) << "this file system";
  EXPECT_EQ(run_refusing(plain_file_system(), [] { return Racers().race_mismatches(100); }), std::vector<std::string>{})
      << "a file system without RENAME_NOREPLACE and hard links";
}

// Only where renames can only replace does an exclusive writer claim its name first.
TEST(ClaimedNames, KeepWhatAWriterHoldingTheClaimsLockWrote) {
  EXPECT_EQ(run_refusing(plain_file_system(), [] { return Racers().met_writer_mismatches(); }),
            std::vector<std::string>{});
}

TEST(ClaimedNames, GoWhenTheirLockIsFreeOnceTheWaitEnded) {
  EXPECT_EQ(run_refusing(plain_file_system(), [] { return Racers().freed_claim_mismatches(); }),
            std::vector<std::string>{});
}

TEST(StoppedWrites, LeaveEveryFileWholeOrAbsent) {
  EXPECT_EQ(Racers().stopped_write_mismatches(), std::vector<std::string>{}) << "this file system";
  EXPECT_EQ(run_refusing(plain_file_system(), [] { return Racers().stopped_write_mismatches(); }),
            std::vector<std::string>{})
      << "a file system without RENAME_NOREPLACE and hard links";
}

}  // namespace
}  // namespace tallyvane
