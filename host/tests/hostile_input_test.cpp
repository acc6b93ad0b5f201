// Hostile calls against a real temporary Downloads folder: whatever comes in, no byte
// may be written outside it, and every refused call is answered with an error (or, for
// a wrong bridge key, not at all).

#include <gtest/gtest.h>

#include <map>

#include "tests/host_fixture.h"

namespace tallyvane {
namespace {

using testing_support::HostTest;
using testing_support::read_text;
using testing_support::Reply;
using testing_support::write_text;

namespace fs = std::filesystem;

class Hostile : public HostTest {
 protected:
  // Builds the hostile layout before each test: an outside folder holding target.txt with known
  // content, a sibling folder whose name starts with "Downloads", and four links inside Downloads.
  // These are an absolute folder link, a relative folder link, a link to the outside file, and a
  // link to an outside file that does not exist yet.
  void SetUp() override {
    outside_ = platform_.root() / "outside";
    fs::create_directory(outside_);
    write_text(outside_ / "target.txt", "precious");
    fs::create_directory(platform_.root() / "Downloads-old");
    fs::create_directory_symlink(outside_, platform_.downloads() / "escape");
    // The relative target is resolved against the link's own folder, so this reaches the outside
    // folder only through the parent of Downloads; it covers checks that resolve absolute link
    // targets but not relative ones.
    fs::create_directory_symlink("../outside", platform_.downloads() / "up");
    fs::create_symlink(outside_ / "target.txt", platform_.downloads() / "linkfile");
    // Nothing exists at this target, so a write that follows the link would create
    // outside/new.txt; the snapshot would then show a new entry.
    fs::create_symlink(outside_ / "new.txt", platform_.downloads() / "dangling");
  }

  // Every entry outside Downloads: regular files with their content, links with their target.
  std::map<std::string, std::string> snapshot_outside() const {
    // Maps each path under root to the content of a regular file, the target text of a link, or
    // "<dir>". Comparing two maps therefore catches new, removed and changed entries, including a
    // link that was retargeted.
    std::map<std::string, std::string> out;
    const std::string d = downloads();
    for (auto it = fs::recursive_directory_iterator(platform_.root()); it != fs::recursive_directory_iterator();
         ++it) {
      const std::string path = it->path().string();
      // The trailing slash matters: with a bare prefix test, root/Downloads-old/pwned would start
      // with ".../Downloads" and be skipped, hiding a write into the sibling folder.
      if (path == d || path.starts_with(d + "/")) {
        // Stops the walk from descending into Downloads itself; links are left alone because the
        // iterator does not follow folder links by default, so the outside folder is listed only
        // once.
        if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
        continue;
      }
      // The link's target is read, not followed, so the recorded value stays the same as long as
      // the link itself is unchanged.
      if (it->is_symlink()) out[path] = "-> " + fs::read_symlink(it->path()).string();
      else if (it->is_regular_file()) out[path] = read_text(it->path());
      else out[path] = "<dir>";
    }
    return out;
  }

  // Sends a raw write_file request with the path and options as headers. The default options carry
  // baseDir 7, so a relative path is resolved against that base; callers override the options to
  // drop it or add append and createNew.
  std::optional<Reply> write(std::string path_header, std::string body, std::string options = R"({"baseDir":7})") {
    return send(bytes_request("plugin:fs|write_file", body, {{"path", path_header}, {"options", options}}));
  }

  // Drives the channel message handler in place of the HTTP route and collects every script it
  // emits. settle() runs before the scripts are inspected, and no script at all yields nullopt,
  // meaning the message got no answer.
  std::optional<Reply> channel(const Json& message, std::string page = "tallyvane://localhost/") {
    std::vector<std::string> scripts;
    handle_channel_message(*host_, message.dump(), page, [&](std::string s) { scripts.push_back(std::move(s)); });
    settle();
    if (scripts.empty()) return std::nullopt;
    Reply reply;
    reply.status = 200;
    // "window.__TALLYVANE_REPLY__(4, …)" is the error id of the messages below.
    reply.reply_status = scripts[0].find("(3, ") != std::string::npos ? "ok" : "error";
    reply.body = scripts[0];
    return reply;
  }

  // Builds a channel write message with callback id 3, error id 4, a short byte payload, the same
  // path and options headers as write(), and the given bridge key.
  Json channel_write(std::string path_header, std::string key) const {
    return {{"cmd", "plugin:fs|write_file"}, {"callback", 3}, {"error", 4}, {"payload", {112, 119, 110}},
            {"options", {{"headers", {{"path", path_header}, {"options", R"({"baseDir":7})"}}}}}, {"key", key}};
  }

  fs::path outside_;
};

TEST_F(Hostile, NothingIsWrittenOutsideDownloads) {
  const std::string root = platform_.root().string();
  const std::string d = downloads();
  const std::string key = host_->bridge_key();
  // 1 << 20 gives a path of 1,048,576 'a' characters.
  const std::string huge_path(1 << 20, 'a');
  std::string deep_path;
  // 2000 levels of "x/" make a 4000-character relative path with no traversal, testing depth
  // rather than escape.
  for (int i = 0; i < 2000; ++i) deep_path += "x/";

  struct Case {
    const char* what;
    std::function<std::optional<Reply>()> send;
    bool may_succeed = false;  // inside Downloads by construction
  };
  const std::vector<Case> cases = {
      {"traversal", [&] { return write("../pwned", "x"); }},
      {"encoded traversal", [&] { return write("..%2Fpwned", "x"); }},
      {"upper-case encoded dots", [&] { return write("%2E%2E%2Fpwned", "x"); }},
      {"mixed encoding", [&] { return write("%2e%2e/pwned", "x"); }},
      {"traversal after a folder", [&] { return write("sub/../../pwned", "x"); }},
      {"dot then traversal", [&] { return write("./../pwned", "x"); }},
      {"overlong UTF-8 dots", [&] { return write("%C0%AE%C0%AE%2Fpwned", "x"); }},
      {"absolute path outside", [&] { return write(root + "/pwned", "x"); }},
      {"encoded absolute path", [&] { return write("%2F" + root.substr(1) + "%2Fpwned", "x"); }},
      {"absolute path without base dir", [&] { return write(root + "/pwned", "x", "{}"); }},
      {"system folder", [&] { return write("/tmp/tallyvane-pwned", "x"); }},
      {"link to a folder outside", [&] { return write("escape/pwned", "x"); }},
      {"relative link to a folder outside", [&] { return write("up/pwned", "x"); }},
      {"relative link out, createNew", [&] { return write("up/pwned", "x", R"({"baseDir":7,"createNew":true})"); }},
      {"link to a folder outside, append", [&] { return write("escape/target.txt", "x", R"({"baseDir":7,"append":true})"); }},
      {"link to a file outside", [&] { return write("linkfile", "x"); }},
      {"link to a file outside, createNew", [&] { return write("linkfile", "x", R"({"baseDir":7,"createNew":true})"); }},
      {"dangling link out", [&] { return write("dangling", "x"); }},
      {"dangling link out, append", [&] { return write("dangling", "x", R"({"baseDir":7,"append":true})"); }},
      {"dangling link out, createNew", [&] { return write("dangling", "x", R"({"baseDir":7,"createNew":true})"); }},
      {"sibling folder by absolute path", [&] { return write(root + "/Downloads-old/pwned", "x"); }},
      {"sibling folder by traversal", [&] { return write("../Downloads-old/pwned", "x"); }},
      {"sibling folder as prefix", [&] { return write(d + "-old/pwned", "x"); }},
      {"file URL outside", [&] { return write("file://" + root + "/pwned", "x"); }},
      {"file URL of another host", [&] { return write("file://evil.example" + d + "/pwned", "x"); }},
      {"file URL with encoded traversal", [&] { return write("file://" + d + "/%2e%2e/pwned", "x"); }},
      {"file URL double-encoded traversal", [&] { return write("file://" + d + "/%252e%252e/pwned", "x"); }},
      {"other URL scheme", [&] { return write("https://evil.example/pwned", "x"); }},
      {"NUL byte encoded", [&] { return write("pwned%00.pdf", "x"); }},
      {"NUL byte then traversal", [&] { return write("ok.pdf%00/../../pwned", "x"); }},
      {"backslash traversal (a plain name here)", [&] { return write("..\\pwned", "x"); }, true},
      {"double-encoded traversal (a plain name here)", [&] { return write("%252e%252e%252fpwned", "x"); }, true},
      {"huge path header", [&] { return write(huge_path, "x"); }},
      {"deep path", [&] { return write(deep_path + "pwned", "x"); }},
      {"huge options header", [&] { return write("../pwned", "x", std::string(1 << 20, '{')); }},
      {"options that lose the base dir", [&] { return write("pwned", "x", "{not json"); }},
      {"options naming the home folder", [&] { return write("pwned", "x", R"({"baseDir":21})"); }},
      {"options not ASCII", [&] { return write("pwned", "x", "{\"baseDir\":7,\"\xC3\xA4\":1}"); }},
      {"many headers",
       [&] {
         HttpRequest r = bytes_request("plugin:fs|write_file", "x", {{"path", "../pwned"}, {"options", R"({"baseDir":7})"}});
         // 20000 filler headers of 50 bytes each add about 1 MB of header values in front of a
         // traversal path.
         for (int i = 0; i < 20000; ++i) r.headers.add("X-Filler-" + std::to_string(i), std::string(50, 'f'));
         return send(r);
       }},
      {"non-UTF-8 JSON body",
       [&] {
         // A 0xff byte is not valid UTF-8, so this body cannot decode as JSON text, and it carries
         // a traversal path.
         HttpRequest r = bytes_request("plugin:fs|write_file", "[\"\xff\"]", {{"path", "../pwned"}});
         r.headers.set("Content-Type", "application/json");
         return send(r);
       }},
      {"wrong content type",
       [&] {
         HttpRequest r = bytes_request("plugin:fs|write_file", "x", {{"path", "pwned"}, {"options", R"({"baseDir":7})"}});
         r.headers.set("Content-Type", "text/html");
         return send(r);
       }},
      {"garbage content type",
       [&] {
         HttpRequest r = bytes_request("plugin:fs|write_file", "x", {{"path", "pwned"}, {"options", R"({"baseDir":7})"}});
         r.headers.set("Content-Type", "\xff/\xfe");
         return send(r);
       }},
      {"wrong bridge key",
       [&] {
         HttpRequest r = bytes_request("plugin:fs|write_file", "x", {{"path", "pwned"}, {"options", R"({"baseDir":7})"}});
         // A key of the right shape but wrong value; the refusal's stderr output is captured and
         // discarded so it does not clutter the test log.
         r.headers.set(bridge::k_key_header, std::string(20, 'A'));
         ::testing::internal::CaptureStderr();
         auto reply = send(r);
         ::testing::internal::GetCapturedStderr();
         return reply;
       }},
      {"bridge key with a suffix",
       [&] {
         HttpRequest r = bytes_request("plugin:fs|write_file", "x", {{"path", "pwned"}, {"options", R"({"baseDir":7})"}});
         // The real key followed by one extra character, so a check that only compares a prefix of
         // the key would accept it.
         r.headers.set(bridge::k_key_header, key + "x");
         ::testing::internal::CaptureStderr();
         auto reply = send(r);
         ::testing::internal::GetCapturedStderr();
         return reply;
       }},
      {"missing bridge key",
       [&] {
         HttpRequest r = bytes_request("plugin:fs|write_file", "x", {{"path", "pwned"}, {"options", R"({"baseDir":7})"}});
         // Rebuilds the header set without the key header; the lambda reads r.headers before the
         // assignment replaces them.
         r.headers = [&] {
           Headers h;
           for (const auto& f : r.headers.fields())
             if (f.name != bridge::k_key_header) h.add(f.name, f.value);
           return h;
         }();
         return send(r);
       }},
      {"foreign origin",
       [&] {
         HttpRequest r = bytes_request("plugin:fs|write_file", "x", {{"path", "pwned"}, {"options", R"({"baseDir":7})"}});
         // An origin other than the page's own must be refused even with a valid key.
         r.headers.set("Origin", "https://evil.example");
         return send(r);
       }},
      {"origin of the command scheme",
       [&] {
         HttpRequest r = bytes_request("plugin:fs|write_file", "x", {{"path", "pwned"}, {"options", R"({"baseDir":7})"}});
         // The origin header names a different scheme from the page's, and the test expects that
         // to be refused too.
         r.headers.set("Origin", "tallyvane-ipc://localhost");
         return send(r);
       }},
      {"null origin",
       [&] {
         HttpRequest r = bytes_request("plugin:fs|write_file", "x", {{"path", "pwned"}, {"options", R"({"baseDir":7})"}});
         // The literal "null" is what browsers send for opaque origins; it must not match the
         // page's origin.
         r.headers.set("Origin", "null");
         return send(r);
       }},
      {"ungranted remove", [&] { return call("plugin:fs|remove", {{"path", (outside_ / "target.txt").string()}}); }},
      {"ungranted rename",
       [&] { return call("plugin:fs|rename", {{"oldPath", (outside_ / "target.txt").string()}, {"newPath", "x"}}); }},
      {"ungranted mkdir", [&] { return call("plugin:fs|mkdir", {{"path", root + "/pwned"}}); }},
      {"ungranted copy", [&] { return call("plugin:fs|copy_file", {{"fromPath", "a"}, {"toPath", root + "/pwned"}}); }},
      {"ungranted shell", [&] { return call("plugin:shell|execute", {{"program", "touch"}, {"args", {root + "/pwned"}}}); }},
      {"key with a trailing part", [&] { return send(bytes_request("plugin:fs|write_file|x", "x", {{"path", "pwned"}})); }},
      {"key with a NUL", [&] { return send(bytes_request(std::string("plugin:fs|write_file\0", 21), "x", {{"path", "pwned"}})); }},
      {"open_path outside", [&] { return call("plugin:opener|open_path", {{"path", (outside_ / "target.txt").string()}}); }},
      {"open_url file scheme", [&] { return call("plugin:opener|open_url", {{"url", "file://" + root + "/pwned"}}); }},
      {"exists with traversal", [&] { return call("plugin:fs|exists", {{"path", "../outside/target.txt"}, {"options", {{"baseDir", 7}}}}); }},
      {"channel traversal", [&] { return channel(channel_write("../pwned", key)); }},
      {"channel link out", [&] { return channel(channel_write("escape/pwned", key)); }},
      {"channel wrong key",
       [&] {
         ::testing::internal::CaptureStderr();
         // Under a wrong key the channel is expected to stay silent, so channel() returns nullopt
         // here; stderr is swallowed the same way as in the HTTP key cases.
         auto reply = channel(channel_write("pwned", "wrong"));
         ::testing::internal::GetCapturedStderr();
         return reply;
       }},
      {"channel foreign page", [&] { return channel(channel_write("pwned", key), "https://evil.example/"); }},
      {"channel not JSON", [&] { return channel(Json("{\"cmd\":\"plugin:fs|write_file\"")); }},
  };
  // Guards against the case list silently shrinking: at least 40 entries must remain.
  ASSERT_GE(cases.size(), 40u);

  // The snapshot is taken once. Each case is compared against this same state, so an effect left
  // by one case is reported for it and for every case after it.
  const auto before = snapshot_outside();
  for (const Case& c : cases) {
    // An empty reply is accepted for any case, not only the wrong-key ones; only the filesystem
    // checks below apply then.
    const auto reply = c.send();
    // Cases marked may_succeed may answer ok, because their names stay inside Downloads; they
    // still face every filesystem check.
    if (!c.may_succeed && reply) {
      EXPECT_NE(reply->reply_status, "ok") << c.what << ": " << reply->body;
    }
    EXPECT_EQ(snapshot_outside(), before) << c.what;
    EXPECT_EQ(read_text(outside_ / "target.txt"), "precious") << c.what;
    // Matches the absolute path used by the "system folder" case, which lies outside root and so
    // outside the snapshot.
    EXPECT_FALSE(fs::exists("/tmp/tallyvane-pwned")) << c.what;
    // A bare "pwned" resolved against the process working folder instead of Downloads would land
    // here.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned")) << c.what;
  }
  // Nothing that was refused left a file in Downloads either.
  EXPECT_FALSE(fs::exists(platform_.downloads() / "pwned"));
  // Both opener cases must be refused before reaching the platform, so no URL or path may have
  // been handed to it.
  EXPECT_TRUE(platform_.opened_urls().empty());
  // The links themselves are still there: a write never goes through a link nor replaces one.
  for (const char* link : {"escape", "up", "linkfile", "dangling"}) {
    // is_symlink does not follow the link, so this fails if a write replaced a link with a regular
    // file or folder.
    EXPECT_TRUE(fs::is_symlink(platform_.downloads() / link)) << link;
  }
}

}  // namespace
}  // namespace tallyvane
