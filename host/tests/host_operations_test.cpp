/*
 * Drives the host's file, path and opener commands through HostTest.send the way the page's bridge
 * calls them, and checks both the replies and what is left on disk. Operations adds helpers for
 * write_file and exists and lists what lies inside and outside Downloads. OwnHost wraps it so a
 * test can build a fresh host, also inside run_refusing with chosen system calls refused, and
 * gather mismatches as strings rather than asserting. The cases cover scope checks for paths and
 * links, write_file options and their error texts, replacement and exclusive creation under
 * injected write, sync, random and lock failures, concurrent writers, and the link-opening and
 * reveal commands.
 */
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/linux/beneath_walk.h"
#include "src/file_path.h"
#include "src/services.h"
#include "tests/host_fixture.h"
#include "tests/lock_holder.h"
#include "tests/seccomp_child.h"

namespace tallyvane {
namespace {

using testing_support::HostTest;
using testing_support::LockHolder;
using testing_support::read_text;
using testing_support::Reply;
using testing_support::run_refusing;
using testing_support::write_text;

namespace fs = std::filesystem;

// Base directory 7, which resolve_directory turns into the Downloads folder in these tests.
// Relative paths are in scope only with it.
const Json k_in_downloads = {{"baseDir", 7}};

class Operations : public HostTest {
 protected:
  // The body goes as raw bytes, the target in a path header and the options as a JSON text header,
  // the form the bridge uses for binary data. The caller percent-encodes a name that needs it. A
  // missing reply counts as a failure and yields an empty Reply.
  Reply write(std::string_view name_header, std::string_view body, std::string options = R"({"baseDir":7})") {
    auto reply = send(bytes_request("plugin:fs|write_file", body, {{"path", std::string(name_header)}, {"options", options}}));
    EXPECT_TRUE(reply.has_value()) << name_header;
    return reply.value_or(Reply{});
  }
  // A null options leaves the key out of the arguments, which is how the cases test a call with no
  // base directory.
  Reply exists(const Json& path, const Json& options = k_in_downloads) {
    Json args = {{"path", path}};
    if (!options.is_null()) args["options"] = options;
    return call("plugin:fs|exists", args);
  }
  /// Entries of the temporary root, recursively, except what Downloads holds.
  std::vector<std::string> outside_entries() const {
    std::vector<std::string> out;
    // The walk covers the whole temporary root, including the outside folder of later tests, and
    // lists links without entering them. Downloads' own entries are skipped by its path plus "/",
    // so a sibling whose name starts with Downloads' name is still listed. Sorting makes the
    // result independent of directory order.
    for (const auto& entry : fs::recursive_directory_iterator(platform_.root())) {
      const std::string path = entry.path().string();
      if (path == downloads() || path.starts_with(downloads() + "/")) continue;
      out.push_back(path);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> downloads_entries() const {
    std::vector<std::string> out;
    // Only the names directly inside Downloads, sorted. Tests use it to prove that no temporary or
    // claim file stayed beside the target.
    for (const auto& entry : fs::directory_iterator(platform_.downloads())) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The page's whole save path: exists before and after, write_file with the percent-encoded name
// and a JSON null body on success, then resolve_directory and join giving the absolute path the
// page shows.
TEST_F(Operations, SavesAnInvoiceTheWayThePageDoes) {
  const std::string name = "Rechnung-2026-001.pdf";
  EXPECT_EQ(exists(name).json(), false);
  const Reply written = write(percent_encode(name), "%PDF-1.7 body");
  EXPECT_EQ(written.reply_status, "ok") << written.body;
  EXPECT_EQ(written.json(), nullptr);
  EXPECT_EQ(read_text(platform_.downloads() / name), "%PDF-1.7 body");
  EXPECT_EQ(exists(name).json(), true);

  const Json folder = call("plugin:path|resolve_directory", {{"directory", 7}}).json();
  EXPECT_EQ(folder, downloads());
  EXPECT_EQ(call("plugin:path|join", {{"paths", {folder, name}}}).json(), downloads() + "/" + name);
  EXPECT_EQ(downloads_entries(), std::vector<std::string>{name});  // no temporary file left behind
}

TEST_F(Operations, ExistsFollowsTheBaseDirectoryAndTheScope) {
  write_text(platform_.downloads() / "da.pdf", "x");
  fs::create_directories(platform_.downloads() / "a" / "b");
  write_text(platform_.downloads() / "a" / "b" / "tief.pdf", "x");
  write_text(platform_.root() / "draussen.pdf", "x");
  fs::create_symlink("da.pdf", platform_.downloads() / "innen.pdf");
  fs::create_symlink(platform_.root() / "draussen.pdf", platform_.downloads() / "raus.pdf");
  fs::create_symlink(platform_.root() / "fehlt.pdf", platform_.downloads() / "ins-leere.pdf");

  struct Case {
    Json path;
    Json options;
    std::string expect;  // "true", "false", or an error text
  };
  const Case cases[] = {
      {"da.pdf", k_in_downloads, "true"},
      {"innen.pdf", k_in_downloads, "true"},  // a link that stays inside is followed
      {"raus.pdf", k_in_downloads, "false"},  // one that leads out is not
      {"ins-leere.pdf", k_in_downloads, "false"},
      {"fehlt.pdf", k_in_downloads, "false"},
      {"a/b/tief.pdf", k_in_downloads, "true"},
      {"", k_in_downloads, "true"},  // the folder itself
      {downloads() + "/da.pdf", k_in_downloads, "true"},
      {downloads() + "/da.pdf", nullptr, "true"},
      {"file://" + downloads() + "/da.pdf", k_in_downloads, "true"},
      {"file://localhost" + downloads() + "/da.pdf", k_in_downloads, "true"},
      {"da.pdf", nullptr, "forbidden path: da.pdf"},
      {"da.pdf", Json::object(), "forbidden path: da.pdf"},
      {"da.pdf", {{"baseDir", 21}}, "unknown path"},
      {(platform_.root() / "draussen.pdf").string(), k_in_downloads,
       "forbidden path: " + (platform_.root() / "draussen.pdf").string()},
      {"file://server/share/x.pdf", k_in_downloads, "URL is not a valid path"},
      {"https://example.com/x.pdf", k_in_downloads, "URL is not a valid path"},
      {"../draussen.pdf", k_in_downloads,
       "invalid args `path` for command `exists`: unsafe path: cannot traverse directory, rewrite the path "
       "without the use of `../`"},
      {"a/../da.pdf", k_in_downloads,
       "invalid args `path` for command `exists`: unsafe path: cannot traverse directory, rewrite the path "
       "without the use of `../`"},
      {5, k_in_downloads, "invalid args `path` for command `exists`: invalid type: integer `5`, expected a string"},
      {"da.pdf", 7, "invalid args `options` for command `exists`: invalid type: integer `7`, expected struct BaseOptions"},
      {"da.pdf", {{"baseDir", "7"}},
       "invalid args `options` for command `exists`: invalid type: string \"7\", expected u16"},
  };
  for (const Case& c : cases) {
    const Reply r = exists(c.path, c.options);
    // A success is compared through its JSON dump, so true and false match the table's strings; an
    // error through its message.
    const std::string got = r.reply_status == "ok" ? r.json().dump() : r.message();
    EXPECT_EQ(got, c.expect) << c.path << " " << c.options;
  }
}

// Downloads is swapped for a link to real. Names below Downloads and the real path both count as
// inside, and a write lands in the real folder.
TEST_F(Operations, ExistsAdmitsTheCanonicalFormOfDownloads) {
  // Downloads reached through a link: both the named and the canonical form are inside.
  const fs::path real = platform_.root() / "real-downloads";
  fs::create_directory(real);
  write_text(real / "x.pdf", "x");
  fs::remove(platform_.downloads());
  fs::create_directory_symlink(real, platform_.downloads());
  EXPECT_EQ(exists("x.pdf").json(), true);
  EXPECT_EQ(exists((real / "x.pdf").string(), nullptr).json(), true);
  EXPECT_EQ(write("neu.pdf", "n").reply_status, "ok");
  EXPECT_EQ(read_text(real / "neu.pdf"), "n");
}

// The rows run in order on the same files, so each sees what the earlier ones left: "replace"
// makes alt.pdf "neu", "append" makes it "neu+mehr", and the failing rows after that check that
// this content is untouched. The texts show the order of checks: the path header, its UTF-8 and
// its traversal come first; unreadable options count as none, so the relative name is forbidden;
// the body's type is checked before the name's length. Of the array body's five elements only two
// bytes, 0 and 1, come out.
TEST_F(Operations, WriteFileChecksInOrderAndHonoursTheOptions) {
  write_text(platform_.downloads() / "alt.pdf", "alt");
  fs::create_symlink(platform_.root() / "fremd.pdf", platform_.downloads() / "verweis.pdf");
  const std::string too_long = std::string(300, 'n') + ".pdf";
  struct Case {
    const char* what;
    std::optional<std::string> path_header;
    std::string body;
    std::optional<std::string> options;
    bool json_body;
    std::string expect;       // "ok" or the error text
    std::string file;         // name in Downloads to check afterwards
    std::string content;      // its expected content ("<absent>" when it must not exist)
  };
  const std::string d = downloads();
  const Case cases[] = {
      {"no path header", std::nullopt, "x", R"({"baseDir":7})", false, "missing file path", "alt.pdf", "alt"},
      {"not UTF-8", "%FF.pdf", "x", R"({"baseDir":7})", false, "path is not a valid UTF-8", "alt.pdf", "alt"},
      {"encoded traversal", "..%2Fout.pdf", "x", R"({"baseDir":7})", false,
       "unsafe path: cannot traverse directory, rewrite the path without the use of `../`", "out.pdf", "<absent>"},
      {"options not JSON", "alt.pdf", "neu", "{baseDir:7}", false, "forbidden path: alt.pdf", "alt.pdf", "alt"},
      {"options not ASCII", "alt.pdf", "neu", "{\"baseDir\":7,\"x\":\"\xC3\xA4\"}", false,
       "forbidden path: alt.pdf", "alt.pdf", "alt"},
      {"object body", "alt.pdf", R"({"a":1})", R"({"baseDir":7})", true, "unexpected invoke body", "alt.pdf", "alt"},
      {"string body", "alt.pdf", R"("abc")", R"({"baseDir":7})", true, "unexpected invoke body", "alt.pdf", "alt"},
      {"array body", "bytes.bin", "[256, 1, -1, 2.5, \"x\"]", R"({"baseDir":7})", true, "ok", "bytes.bin",
       std::string("\x00\x01", 2)},
      {"replace", "alt.pdf", "neu", R"({"baseDir":7})", false, "ok", "alt.pdf", "neu"},
      {"append", "alt.pdf", "+mehr", R"({"baseDir":7,"append":true})", false, "ok", "alt.pdf", "neu+mehr"},
      {"createNew on existing", "alt.pdf", "nie", R"({"baseDir":7,"createNew":true})", false,
       "failed to open file at path: " + d + "/alt.pdf with error: File exists (os error 17)", "alt.pdf", "neu+mehr"},
      {"createNew on new", "frisch.pdf", "f", R"({"baseDir":7,"createNew":true})", false, "ok", "frisch.pdf", "f"},
      {"create false on new", "nicht.pdf", "n", R"({"baseDir":7,"create":false})", false,
       "failed to open file at path: " + d + "/nicht.pdf with error: No such file or directory (os error 2)",
       "nicht.pdf", "<absent>"},
      {"missing subfolder", "ordner%2Fx.pdf", "x", R"({"baseDir":7})", false,
       "failed to open file at path: " + d + "/ordner/x.pdf with error: No such file or directory (os error 2)",
       "ordner", "<absent>"},
      {"the folder itself", "", "x", R"({"baseDir":7})", false,
       "failed to open file at path: " + d + "/ with error: Is a directory (os error 21)", "alt.pdf", "neu+mehr"},
      {"umlaut name", "%C3%9Cbersicht%20M%C3%A4rz.pdf", "u", R"({"baseDir":7})", false, "ok",
       "\xC3\x9C" "bersicht M\xC3\xA4rz.pdf", "u"},
      {"file URL inside", "file://" + d + "/url.pdf", "u", "", false, "ok", "url.pdf", "u"},
      {"name too long", too_long, "x", R"({"baseDir":7})", false,
       "failed to open file at path: " + d + "/" + too_long + " with error: File name too long (os error 36)",
       "alt.pdf", "neu+mehr"},
      {"name too long, append", too_long, "x", R"({"baseDir":7,"append":true})", false,
       "failed to open file at path: " + d + "/" + too_long + " with error: File name too long (os error 36)",
       "alt.pdf", "neu+mehr"},
      {"name too long, object body", too_long, R"({"a":1})", R"({"baseDir":7})", true, "unexpected invoke body",
       "alt.pdf", "neu+mehr"},
      {"createNew beside a dangling link", "verweis.pdf", "v", R"({"baseDir":7,"createNew":true})", false,
       "failed to open file at path: " + d + "/verweis.pdf with error: File exists (os error 17)", "verweis.pdf",
       "<absent>"},
      {"replace a link out", "verweis.pdf", "v", R"({"baseDir":7})", false, "forbidden path: " + d + "/verweis.pdf",
       "verweis.pdf", "<absent>"},
  };
  for (const Case& c : cases) {
    HttpRequest request = bytes_request("plugin:fs|write_file", c.body);
    // Only the JSON rows switch the content type, so the host parses their body as JSON. Headers
    // are added only where the row gives them, which is how their absence is tested.
    if (c.json_body) request.headers.set("Content-Type", "application/json");
    if (c.path_header) request.headers.add("path", *c.path_header);
    if (c.options) request.headers.add("options", *c.options);
    const auto reply = send(request);
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->reply_status == "ok" ? "ok" : reply->message(), c.expect) << c.what;
    const fs::path file = platform_.downloads() / c.file;
    EXPECT_EQ(fs::exists(file) ? read_text(file) : "<absent>", c.content) << c.what;
  }
  // After all rows: no partial file stays behind, verweis.pdf is still a link, and its target
  // outside was never made, so neither createNew nor the replacing write went through the link.
  for (const auto& name : downloads_entries()) EXPECT_FALSE(name.ends_with(".tallyvane-partial")) << name;
  EXPECT_TRUE(fs::is_symlink(platform_.downloads() / "verweis.pdf"));
  EXPECT_FALSE(fs::exists(platform_.root() / "fremd.pdf"));
}

// Forty one-byte appends, 'A' to 'A'+39, that is 'A' to 'h', run on the worker pool at once.
// Sorted, what follows the old content must be exactly these forty characters, so no append was
// lost or overwritten, also when the first ones race to create a missing file.
TEST_F(Operations, ConcurrentAppendsKeepEveryByte) {
  struct Case {
    const char* what;
    std::optional<std::string> before;  // the file's content first; none: no file
  };
  const Case cases[] = {{"existing file", "head:"}, {"missing file", std::nullopt}};
  for (const Case& c : cases) {
    const fs::path file = platform_.downloads() / "log.bin";
    fs::remove(file);
    if (c.before) write_text(file, *c.before);
    std::vector<std::optional<HttpResponse>> responses(40);
    for (std::size_t i = 0; i < responses.size(); ++i) {
      handle_command_call(*host_,
                          bytes_request("plugin:fs|write_file", std::string(1, static_cast<char>('A' + i)),
                                        {{"path", "log.bin"}, {"options", R"({"baseDir":7,"append":true})"}}),
                          [&responses, i](HttpResponse r) { responses[i] = std::move(r); });
    }
    settle();
    for (const auto& r : responses) {
      ASSERT_TRUE(r) << c.what;
      EXPECT_EQ(*r->headers.find("Tallyvane-Reply-Status"), "ok") << c.what;
    }
    std::string content = read_text(file);
    const std::string prefix = c.before.value_or("");
    ASSERT_TRUE(content.starts_with(prefix)) << c.what << ": " << content;
    std::string appended = content.substr(prefix.size());
    std::sort(appended.begin(), appended.end());
    // 'A'+39 is 'h' in ASCII: 26 capitals, the six signs after 'Z', then 'a' to 'h'.
    EXPECT_EQ(appended, "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefgh") << c.what;
    EXPECT_EQ(downloads_entries(), std::vector<std::string>{"log.bin"}) << c.what;
  }
}

TEST_F(Operations, AFileTheUserMayNotWriteStaysAsItWas) {
  // root ignores mode bits, so the check holds only for another user.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write every file; the desktop test runs this as another user";
  write_text(platform_.downloads() / "fest.pdf", "fest");
  ::chmod((platform_.downloads() / "fest.pdf").c_str(), 0444);
  const std::string denied =
      "failed to open file at path: " + downloads() + "/fest.pdf with error: Permission denied (os error 13)";
  // A read-only file refuses both a whole write and an append with EACCES, and neither leaves a
  // temporary file beside it.
  for (const char* options : {R"({"baseDir":7})", R"({"baseDir":7,"append":true})"}) {
    EXPECT_EQ(write("fest.pdf", "neu", options).message(), denied) << options;
    EXPECT_EQ(read_text(platform_.downloads() / "fest.pdf"), "fest") << options;
    EXPECT_EQ(downloads_entries(), std::vector<std::string>{"fest.pdf"}) << options;
  }
}

// A failing write or sync, at once or after a few bytes, leaves the old content whole. The append
// rows show that an append also leaves the file untouched when it fails part-way.
TEST_F(Operations, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
  write_text(platform_.downloads() / "r.pdf", "the old invoice");
  struct Case {
    const char* what;
    std::function<void()> inject;
    std::string error;
    std::string options;
  };
  const std::string shown = downloads() + "/r.pdf";
  const std::string whole = R"({"baseDir":7})";
  const std::string append = R"({"baseDir":7,"append":true})";
  const Case cases[] = {
      {"disk full after 3 bytes", [&] { platform_.fail_writes_after(3, ENOSPC); },
       "failed to write bytes to file at path: " + shown + " with error: No space left on device (os error 28)", whole},
      {"I/O error at once", [&] { platform_.fail_writes_after(0, EIO); },
       "failed to write bytes to file at path: " + shown + " with error: Input/output error (os error 5)", whole},
      {"sync fails", [&] { platform_.fail_sync(EIO); },
       "failed to write bytes to file at path: " + shown + " with error: Input/output error (os error 5)", whole},
      {"append, disk full after 3 bytes", [&] { platform_.fail_writes_after(3, ENOSPC); },
       "failed to write bytes to file at path: " + shown + " with error: No space left on device (os error 28)",
       append},
      {"append, sync fails", [&] { platform_.fail_sync(EIO); },
       "failed to write bytes to file at path: " + shown + " with error: Input/output error (os error 5)", append},
  };
  for (const Case& c : cases) {
    c.inject();
    const Reply r = write("r.pdf", std::string(100000, 'n'), c.options);
    // The injected failures are switched off right after the call and before any assertion, so a
    // failed expectation cannot carry them into the next row.
    platform_.stop_failing_writes();
    platform_.fail_sync(0);
    EXPECT_EQ(r.message(), c.error) << c.what;
    EXPECT_EQ(read_text(platform_.downloads() / "r.pdf"), "the old invoice") << c.what;
    EXPECT_EQ(downloads_entries(), std::vector<std::string>{"r.pdf"}) << c.what;
  }
}

// The failing random source is reported as an open failure with EIO, and the old file stays with
// no other entry beside it.
TEST_F(Operations, AFailingRandomSourceFailsTheWholeWriteAndLeavesTheOldFile) {
  write_text(platform_.downloads() / "r.pdf", "the old invoice");
  platform_.fail_random(true);
  const Reply r = write("r.pdf", "new");
  platform_.fail_random(false);
  EXPECT_EQ(r.message(),
            "failed to open file at path: " + downloads() + "/r.pdf with error: Input/output error (os error 5)");
  EXPECT_EQ(read_text(platform_.downloads() / "r.pdf"), "the old invoice");
  EXPECT_EQ(downloads_entries(), std::vector<std::string>{"r.pdf"});
}

TEST_F(Operations, AppendingToSomethingThatIsNoRegularFileIsRefusedAtOnce) {
  // A FIFO would block the worker (and the reply) until some writer opened it.
  ASSERT_EQ(::mkfifo((platform_.downloads() / "pipe.pdf").c_str(), 0600), 0);
  const Reply r = write("pipe.pdf", "x", R"({"baseDir":7,"append":true})");
  EXPECT_EQ(r.message(),
            "failed to open file at path: " + downloads() + "/pipe.pdf with error: Invalid argument (os error 22)");
  // The FIFO itself stays, and no temporary file appears beside it.
  EXPECT_EQ(downloads_entries(), std::vector<std::string>{"pipe.pdf"});
}

// While another process holds the file's lock, the append ends with EAGAIN instead of writing, and
// the file keeps its content.
TEST_F(Operations, AnAppendToAFileAnotherProgramKeepsLockedGivesUp) {
  write_text(platform_.downloads() / "gesperrt.log", "alt");
  LockHolder holder(platform_.downloads() / "gesperrt.log");
  ASSERT_TRUE(holder.holding());
  const Reply r = write("gesperrt.log", "neu", R"({"baseDir":7,"append":true})");
  EXPECT_EQ(r.message(), "failed to open file at path: " + downloads() +
                             "/gesperrt.log with error: Resource temporarily unavailable (os error 11)");
  EXPECT_EQ(read_text(platform_.downloads() / "gesperrt.log"), "alt");
  EXPECT_EQ(downloads_entries(), std::vector<std::string>{"gesperrt.log"});
}

TEST_F(Operations, StoppingTheHostEndsAnAppendWaitingForALock) {
  write_text(platform_.downloads() / "gesperrt.log", "alt");
  LockHolder holder(platform_.downloads() / "gesperrt.log");
  ASSERT_TRUE(holder.holding());
  std::optional<HttpResponse> response;
  handle_command_call(*host_,
                      bytes_request("plugin:fs|write_file", "neu",
                                    {{"path", "gesperrt.log"}, {"options", R"({"baseDir":7,"append":true})"}}),
                      [&](HttpResponse r) { response = std::move(r); });
  // The pool must stop within the minute although the append was waiting on the lock; the
  // cancelled task still posts a reply with ECANCELED, which run_posted delivers.
  EXPECT_TRUE(host_->pool().stop(std::chrono::minutes(1)));
  platform_.run_posted();
  ASSERT_TRUE(response);
  EXPECT_EQ(Json::parse(response->body), "failed to open file at path: " + downloads() +
                                             "/gesperrt.log with error: Operation canceled (os error 125)");
  EXPECT_EQ(read_text(platform_.downloads() / "gesperrt.log"), "alt");
}

// The old file's mode 0600 must carry over to the replacement, checked through st_mode & 0777.
TEST_F(Operations, AReplacedFileKeepsItsPermissions) {
  write_text(platform_.downloads() / "p.pdf", "old");
  ::chmod((platform_.downloads() / "p.pdf").c_str(), 0600);
  ASSERT_EQ(write("p.pdf", "new").reply_status, "ok");
  struct stat info {};
  ASSERT_EQ(::stat((platform_.downloads() / "p.pdf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// resolve_directory joins an optional path to the folder; an unknown directory number and a
// missing Downloads both answer "unknown path". join_paths works on the text: "." parts vanish,
// ".." drops the part before it, stays when there is none, and vanishes at the root, and an empty
// list gives ".".
TEST_F(Operations, ResolveDirectoryAndJoin) {
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", 7}, {"path", "a.pdf"}}).json(),
            downloads() + "/a.pdf");
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", 3}}).message(), "unknown path");
  EXPECT_EQ(call("plugin:path|resolve_directory", Json::object()).message(),
            "invalid args `directory` for command `resolve_directory`: command resolve_directory missing required "
            "key directory");
  platform_.set_downloads_folder(std::nullopt);
  EXPECT_EQ(call("plugin:path|resolve_directory", {{"directory", 7}}).message(), "unknown path");

  struct Case {
    std::vector<std::string> pieces;
    const char* joined;
  };
  const Case cases[] = {
      {{}, "."},
      {{"/home/u/Downloads", "r.pdf"}, "/home/u/Downloads/r.pdf"},
      {{"/home/u/Downloads/", "r.pdf"}, "/home/u/Downloads/r.pdf"},
      {{"a", ".", "b"}, "a/b"},
      {{"a/b", "..", "c"}, "a/c"},
      {{"..", "a"}, "../a"},
      {{"/", "..", "a"}, "/a"},
      {{"a//b/"}, "a/b"},
      {{"."}, "."},
  };
  for (const Case& c : cases) EXPECT_EQ(join_paths(c.pieces), c.joined) << Json(c.pieces);
  // The command checks that paths is an array and the type of each element, and names the argument
  // in its error.
  EXPECT_EQ(call("plugin:path|join", {{"paths", {"a", 5}}}).message(),
            "invalid args `paths` for command `join`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(call("plugin:path|join", {{"paths", "a"}}).message(),
            "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence");
}

// Only http, https, mailto and tel links reach the platform, in lowercase only; any "with"
// argument is refused, and open_path is refused for every path, even a saved file in Downloads.
// opened_urls shows that no refused call reached the platform. The last call passes a platform
// failure's text through unchanged.
TEST_F(Operations, OpensOnlyLinksOfTheLinkScopeAndNoPath) {
  struct Case {
    Json args;
    std::string expect;
  };
  const Case cases[] = {
      {{{"url", "https://www.bundesfinanzministerium.de/"}}, "ok"},
      {{{"url", "http://example.com"}}, "ok"},
      {{{"url", "mailto:"}}, "ok"},
      {{{"url", "tel:+49301234567"}}, "ok"},
      {{{"url", "ftp://example.com/x"}}, "Not allowed to open url ftp://example.com/x"},
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "HTTPS://EXAMPLE.COM"}}, "Not allowed to open url HTTPS://EXAMPLE.COM"},
      {{{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
      {{{"url", "https://example.com"}, {"with", "firefox"}}, "Not allowed to open url https://example.com with firefox"},
      {{{"url", 1}}, "invalid args `url` for command `open_url`: invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) {
    const Reply r = call("plugin:opener|open_url", c.args);
    EXPECT_EQ(r.reply_status == "ok" ? "ok" : r.message(), c.expect) << c.args;
  }
  EXPECT_EQ(platform_.opened_urls(), (std::vector<std::string>{"https://www.bundesfinanzministerium.de/",
                                                               "http://example.com", "mailto:", "tel:+49301234567"}));

  write_text(platform_.downloads() / "r.pdf", "x");
  const std::string saved = downloads() + "/r.pdf";
  EXPECT_EQ(call("plugin:opener|open_path", {{"path", saved}}).message(), "Not allowed to open path " + saved);
  EXPECT_EQ(call("plugin:opener|open_path", {{"path", saved}, {"with", "evince"}}).message(),
            "Not allowed to open path " + saved + " with evince");
  EXPECT_EQ(platform_.opened_urls().size(), 4u);

  platform_.fail_desktop_calls("no handler (os error 1)");
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://x.de"}}).message(), "no handler (os error 1)");
}

// Paths are made canonical, so "./b.pdf" joins a.pdf, and grouped by parent folder: one reveal per
// folder, in order of first appearance, with its items. An empty list reveals nothing and
// succeeds; a missing file answers ENOENT, and "/" fails for having no parent.
TEST_F(Operations, RevealsSavedFilesGroupedByFolder) {
  write_text(platform_.downloads() / "a.pdf", "a");
  write_text(platform_.downloads() / "b.pdf", "b");
  fs::create_directory(platform_.downloads() / "sub");
  write_text(platform_.downloads() / "sub" / "c.pdf", "c");
  const fs::path canonical = fs::canonical(platform_.downloads());

  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"paths", Json::array()}}).reply_status, "ok");
  EXPECT_TRUE(platform_.reveals().empty());

  const Reply r = call("plugin:opener|reveal_item_in_dir",
                       {{"paths", {downloads() + "/a.pdf", downloads() + "/sub/c.pdf", downloads() + "/./b.pdf"}}});
  EXPECT_EQ(r.reply_status, "ok") << r.body;
  const auto reveals = platform_.reveals();
  ASSERT_EQ(reveals.size(), 2u);
  EXPECT_EQ(reveals[0].folder, canonical);
  EXPECT_EQ(reveals[0].items, (std::vector<fs::path>{canonical / "a.pdf", canonical / "b.pdf"}));
  EXPECT_EQ(reveals[1].folder, canonical / "sub");

  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"paths", {downloads() + "/weg.pdf"}}}).message(),
            "No such file or directory (os error 2)");
  EXPECT_EQ(call("plugin:opener|reveal_item_in_dir", {{"paths", {"/"}}}).message(), "Path doesn't have a parent: /");
}

// In each of 20 rounds sixteen exclusive creating appends race for one missing name. Exactly one
// may win, its single letter must be the whole file, every other must get EEXIST, and no claim or
// temporary file may remain.
TEST_F(Operations, OfConcurrentCreatingAppendsToAMissingFileOnlyOneSucceeds) {
  const std::string exists_text =
      "failed to open file at path: " + downloads() + "/neu.log with error: File exists (os error 17)";
  for (int round = 0; round < 20; ++round) {
    fs::remove(platform_.downloads() / "neu.log");
    std::vector<std::optional<HttpResponse>> responses(16);
    for (std::size_t i = 0; i < responses.size(); ++i) {
      handle_command_call(
          *host_,
          bytes_request("plugin:fs|write_file", std::string(1, static_cast<char>('A' + i)),
                        {{"path", "neu.log"}, {"options", R"({"baseDir":7,"append":true,"createNew":true})"}}),
          [&responses, i](HttpResponse r) { responses[i] = std::move(r); });
    }
    settle();
    std::string winners;
    for (std::size_t i = 0; i < responses.size(); ++i) {
      ASSERT_TRUE(responses[i]) << round;
      if (*responses[i]->headers.find("Tallyvane-Reply-Status") == "ok") {
        winners.push_back(static_cast<char>('A' + i));
      } else {
        EXPECT_EQ(Json::parse(responses[i]->body).get<std::string>(), exists_text) << round;
      }
    }
    ASSERT_EQ(winners.size(), 1u) << "round " << round << ": " << winners;
    EXPECT_EQ(read_text(platform_.downloads() / "neu.log"), winners) << round;
    EXPECT_EQ(downloads_entries(), std::vector<std::string>{"neu.log"}) << round;
  }
}

// A host of its own, for a forked child (which has none of the parent's worker threads)
// or for a fresh Downloads folder per run.
class OwnHost final : public Operations {
 public:
  // Overriding TestBody makes the fixture a concrete class that can be built outside the test
  // runner; the mismatch functions are then called on it directly.
  void TestBody() override {}

  // Every form of a path gets one answer, whichever resolver runs: a trailing "/" asks
  // for a folder, a link inside Downloads is followed on the way but never written
  // through, a link out of it is forbidden. The texts of the rows that answer otherwise.
  std::vector<std::string> path_form_mismatches() {
    const fs::path d = platform_.downloads();
    const fs::path outside = platform_.root() / "outside";
    fs::create_directories(d / "sub");
    fs::create_directory(outside);
    write_text(d / "sub" / "in.txt", "in");
    write_text(outside / "target.txt", "precious");
    // Links: to a file inside, to a folder inside, to a file outside, a relative folder link
    // climbing out through "..", and a dangling one pointing outside.
    fs::create_symlink("sub/in.txt", d / "innen.txt");
    fs::create_directory_symlink("sub", d / "innen-ordner");
    fs::create_symlink(outside / "target.txt", d / "raus.txt");
    fs::create_directory_symlink("../outside", d / "hoch");
    fs::create_symlink(outside / "missing.txt", d / "ins-leere.txt");

    const std::string whole = R"({"baseDir":7})";
    const std::string append = R"({"baseDir":7,"append":true})";
    const std::string create_new = R"({"baseDir":7,"createNew":true})";
    const auto failed = [&](const std::string& path, const char* error) {
      return "failed to open file at path: " + downloads() + "/" + path + " with error: " + error;
    };
    const auto forbidden = [&](const std::string& path) { return "forbidden path: " + downloads() + "/" + path; };
    const char* not_a_folder = "Not a directory (os error 20)";
    const char* a_folder = "Is a directory (os error 21)";
    struct Case {
      std::string path;
      std::optional<std::string> write;  // the write's options; none: `exists`
      std::string expect;                // "true", "false", "ok" or the error text
    };
    // A trailing "/" on a file answers ENOTDIR for writes and false for exists, on a folder
    // EISDIR. A write to a link inside answers ELOOP, because the last element is never followed,
    // while links earlier in the path are. Every path through a link out is forbidden, except with
    // createNew, which meets the taken name first and answers EEXIST.
    std::vector<Case> cases = {
        {"sub/in.txt/", std::nullopt, "false"},
        {"sub/in.txt/", whole, failed("sub/in.txt/", not_a_folder)},
        {"sub/in.txt/", append, failed("sub/in.txt/", not_a_folder)},
        {"sub/in.txt/", create_new, failed("sub/in.txt/", not_a_folder)},
        {"sub/in.txt/.", whole, failed("sub/in.txt/.", not_a_folder)},
        {"sub/", std::nullopt, "true"},
        {"sub/", whole, failed("sub/", a_folder)},
        {"innen.txt", std::nullopt, "true"},
        {"innen.txt", whole, failed("innen.txt", "Too many levels of symbolic links (os error 40)")},
        {"innen.txt/", std::nullopt, "false"},
        {"innen.txt/", whole, failed("innen.txt/", not_a_folder)},
        {"innen-ordner/in.txt", std::nullopt, "true"},
        {"innen-ordner/", std::nullopt, "true"},
        {"innen-ordner/", whole, failed("innen-ordner/", a_folder)},
        {"innen-ordner/neu.txt", create_new, "ok"},
        {"raus.txt", std::nullopt, "false"},
        {"raus.txt", whole, forbidden("raus.txt")},
        {"raus.txt", append, forbidden("raus.txt")},
        {"raus.txt/", whole, forbidden("raus.txt/")},
        {"hoch/target.txt", std::nullopt, "false"},
        {"hoch/neu.txt", create_new, forbidden("hoch/neu.txt")},
        {"hoch/", whole, forbidden("hoch/")},
        {"ins-leere.txt", std::nullopt, "false"},
        {"ins-leere.txt", whole, forbidden("ins-leere.txt")},
        {"ins-leere.txt", create_new, failed("ins-leere.txt", "File exists (os error 17)")},  // a taken name
        {"raus.txt", create_new, failed("raus.txt", "File exists (os error 17)")},
    };
    // root passes through a folder with no permissions, so these rows run only for another user;
    // the permissions are restored after the loop so the checks and the tree's removal can enter
    // it.
    if (::geteuid() != 0) {
      // A permission error of a path stays that error on every resolver.
      fs::create_directory(d / "zu");
      fs::permissions(d / "zu", fs::perms::none);
      cases.push_back({"zu/x.txt", std::nullopt, "false"});
      cases.push_back({"zu/x.txt", whole, failed("zu/x.txt", "Permission denied (os error 13)")});
    }

    std::vector<std::string> mismatches;
    const auto check = [&](const std::string& what, const std::string& got, const std::string& expect) {
      if (got != expect) mismatches.push_back(what + ": got \"" + got + "\", expected \"" + expect + "\"");
    };
    for (const Case& c : cases) {
      const Reply r = c.write ? write(percent_encode(c.path), "neu", *c.write) : exists(c.path);
      // A write gives "ok", exists its JSON value, and any failure its message.
      const std::string got = r.reply_status != "ok" ? r.message() : c.write ? "ok" : r.json().dump();
      check(c.path + " " + c.write.value_or("exists"), got, c.expect);
    }
    if (::geteuid() != 0) fs::permissions(d / "zu", fs::perms::owner_all);
    // The file behind innen.txt is unchanged, the createNew through innen-ordner landed in sub,
    // the outside folder holds only its target with the old content, and every link is still a
    // link.
    check("sub/in.txt", read_text(d / "sub" / "in.txt"), "in");
    check("sub/neu.txt", read_text(d / "sub" / "neu.txt"), "neu");
    check("outside", Json(outside_entries()).dump(),
          Json({outside.string(), (outside / "target.txt").string()}).dump());
    check("outside/target.txt", read_text(outside / "target.txt"), "precious");
    for (const char* link : {"innen.txt", "innen-ordner", "raus.txt", "hoch", "ins-leere.txt"})
      check(link, fs::is_symlink(d / link) ? "link" : "replaced", "link");
    return mismatches;
  }

  // Exclusive and creating writes, alone, failing part-way and racing. The texts of the
  // rows that answer otherwise.
  std::vector<std::string> exclusive_write_mismatches() {
    const fs::path d = platform_.downloads();
    write_text(d / "alt.pdf", "alt");
    const std::string exists_text = "File exists (os error 17)";
    struct Case {
      const char* what;
      std::string name;
      std::string options;
      std::function<void()> inject;
      std::string expect;   // "ok", or the end of the error text
      std::string content;  // of the name afterwards, "<absent>" when there is none
    };
    const std::string create_new = R"({"baseDir":7,"createNew":true})";
    const Case cases[] = {
        {"new name", "neu.pdf", create_new, [] {}, "ok", "bytes"},
        {"taken name", "alt.pdf", create_new, [] {}, exists_text, "alt"},
        {"append, new name", "neu.log", R"({"baseDir":7,"append":true,"createNew":true})", [] {}, "ok", "bytes"},
        {"append to a missing file", "frisch.log", R"({"baseDir":7,"append":true})", [] {}, "ok", "bytes"},
        {"replace", "alt.pdf", R"({"baseDir":7})", [] {}, "ok", "bytes"},
        {"disk full part-way", "voll.pdf", create_new, [&] { platform_.fail_writes_after(2, ENOSPC); },
         "No space left on device (os error 28)", "<absent>"},
        {"sync fails", "sync.pdf", create_new, [&] { platform_.fail_sync(EIO); }, "Input/output error (os error 5)",
         "<absent>"},
    };
    std::vector<std::string> mismatches;
    const auto check = [&](const std::string& what, const std::string& got, const std::string& expect) {
      if (got != expect) mismatches.push_back(what + ": got \"" + got + "\", expected \"" + expect + "\"");
    };
    for (const Case& c : cases) {
      c.inject();
      const Reply r = write(c.name, "bytes", c.options);
      platform_.stop_failing_writes();
      platform_.fail_sync(0);
      const std::string got = r.reply_status == "ok" ? "ok" : r.message();
      // The start of an error carries the Downloads path, so only its end is compared, and a
      // matching end is recorded as the expected text itself.
      check(c.what, got.ends_with(c.expect) ? c.expect : got, c.expect);
      const fs::path file = d / c.name;
      // A failed createNew must leave no file under the name.
      check(std::string(c.what) + ", content", fs::exists(file) ? read_text(file) : "<absent>", c.content);
    }

    // Of concurrent exclusive writes to one name, exactly one wins.
    for (const char* options :
         {R"({"baseDir":7,"createNew":true})", R"({"baseDir":7,"append":true,"createNew":true})"}) {
      // Per options, ten rounds of eight racers, each writing three copies of its letter. One must
      // win, and the file must hold only its three bytes, so no loser wrote any part of its body.
      for (int round = 0; round < 10; ++round) {
        fs::remove(d / "race.pdf");
        std::vector<std::optional<HttpResponse>> responses(8);
        for (std::size_t i = 0; i < responses.size(); ++i) {
          handle_command_call(*host_,
                              bytes_request("plugin:fs|write_file", std::string(3, static_cast<char>('A' + i)),
                                            {{"path", "race.pdf"}, {"options", options}}),
                              [&responses, i](HttpResponse r) { responses[i] = std::move(r); });
        }
        settle();
        std::string winners;
        for (std::size_t i = 0; i < responses.size(); ++i) {
          if (responses[i] && *responses[i]->headers.find("Tallyvane-Reply-Status") == "ok")
            winners.append(3, static_cast<char>('A' + i));
        }
        check(std::string(options) + ", winners", std::to_string(winners.size() / 3), "1");
        check(std::string(options) + ", content", read_text(d / "race.pdf"), winners);
      }
    }
    // Nothing else: no claim of a failed write, no temporary file.
    check("entries", Json(downloads_entries()).dump(),
          Json({"alt.pdf", "frisch.log", "neu.log", "neu.pdf", "race.pdf"}).dump());
    return mismatches;
  }

  // Where the file system refuses every lock, each write that needs one answers the lock's
  // error and leaves the folder as it was: no claim under a new name, no temporary file
  // beside it, an existing file unchanged.
  std::vector<std::string> lockless_write_mismatches() {
    const fs::path d = platform_.downloads();
    write_text(d / "alt.pdf", "alt");
    const std::string no_locks = "No locks available (os error 37)";
    struct Case {
      const char* what;
      std::string name;
      std::string options;
    };
    const Case cases[] = {
        {"createNew of a new name", "Rechnung-RE-2026-001.pdf", R"({"baseDir":7,"createNew":true})"},
        {"plain write of a new name", "neu.pdf", R"({"baseDir":7})"},
        {"append to a new name", "neu.log", R"({"baseDir":7,"append":true})"},
        {"append with createNew to a new name", "frisch.log", R"({"baseDir":7,"append":true,"createNew":true})"},
        {"replacing write", "alt.pdf", R"({"baseDir":7})"},
        {"append to an existing file", "alt.pdf", R"({"baseDir":7,"append":true})"},
    };
    std::vector<std::string> mismatches;
    for (const Case& c : cases) {
      // Three times, as three clicks on one button would.
      for (int round = 0; round < 3; ++round) {
        const Reply r = write(c.name, "bytes", c.options);
        const std::string got = r.reply_status == "ok" ? "ok" : r.message();
        // Each of the three attempts must end with ENOLCK; every kind of write in the table needs
        // the lock here, even the plain and replacing ones.
        if (!got.ends_with(no_locks)) mismatches.push_back(std::string(c.what) + ": answered \"" + got + "\"");
      }
      // After each case the folder must hold alt.pdf alone, with its old content.
      const std::string left = Json(downloads_entries()).dump();
      if (left != Json({"alt.pdf"}).dump()) mismatches.push_back(std::string(c.what) + ": left " + left);
      if (read_text(d / "alt.pdf") != "alt") mismatches.push_back(std::string(c.what) + ": changed alt.pdf");
    }
    return mismatches;
  }
};

// The table runs in this process with openat2 and then with the walk forced, each on a fresh
// OwnHost with its own Downloads, because the table creates fixed names. The walk is switched off
// after the loop so later tests use openat2 again.
TEST(PathForms, HaveOneAnswerOnEitherResolverAndWhereASandboxRefusesOpenat2) {
  for (const bool walk_only : {false, true}) {
    linux_files::resolve_by_walk_only(walk_only);
    EXPECT_EQ(OwnHost().path_form_mismatches(), std::vector<std::string>{}) << (walk_only ? "walk" : "openat2");
  }
  linux_files::resolve_by_walk_only(false);
  // A sandbox's seccomp filter that refuses openat2, or a kernel without it: the probe of
  // Downloads finds out once, and the walk answers every call.
  for (const int error : {EPERM, EACCES, ENOSYS}) {
    const auto mismatches = run_refusing({{SYS_openat2, error}}, [] {
      linux_files::resolve_by_walk_only(false);
      return OwnHost().path_form_mismatches();
    });
    EXPECT_EQ(mismatches, std::vector<std::string>{}) << "openat2 refused with " << error;
  }
}

TEST(ExclusiveWrites, WorkAlsoWhereTheFileSystemHasNeitherNoReplaceRenamesNorHardLinks) {
  EXPECT_EQ(OwnHost().exclusive_write_mismatches(), std::vector<std::string>{}) << "this file system";
  // The same table must pass both here and where plain_file_system's calls are refused.
  EXPECT_EQ(run_refusing(testing_support::plain_file_system(), [] { return OwnHost().exclusive_write_mismatches(); }), std::vector<std::string>{})
      << "a file system without RENAME_NOREPLACE and hard links";
}

TEST(ExclusiveWrites, LeaveNothingWhereTheFileSystemRefusesEveryLock) {
  // flock answers ENOLCK: a FAT or exFAT stick behind a share without its lock service.
  auto refusals = testing_support::plain_file_system();
  // flock answering ENOLCK is added on top of that list.
  refusals.push_back({SYS_flock, ENOLCK});
  EXPECT_EQ(run_refusing(refusals, [] { return OwnHost().lockless_write_mismatches(); }), std::vector<std::string>{})
      << "a file system that renames only by replacing and has no locks";
}

TEST_F(Operations, AsyncRepliesArriveOnlyThroughTheMainThreadQueue) {
  std::optional<HttpResponse> response;
  handle_command_call(*host_, bytes_request("plugin:fs|write_file", "x", {{"path", "q.pdf"}, {"options", R"({"baseDir":7})"}}),
                      [&](HttpResponse r) { response = std::move(r); });
  // With no settle, the reply cannot have arrived yet; wait_and_run_posted waits for the worker's
  // posted reply and runs it on this thread.
  EXPECT_FALSE(response.has_value());  // not answered on the calling thread
  platform_.wait_and_run_posted();
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(*response->headers.find("Tallyvane-Reply-Status"), "ok");
}

}  // namespace
}  // namespace tallyvane

namespace tallyvane {
namespace {

// URLs are told from paths by their scheme, a single letter not counting as one. Traversal and NUL
// are refused after percent-decoding, only file URLs with no host or localhost become local paths,
// and the scheme's case does not matter. The error may come from either step, so the table holds
// one text per input.
TEST(FilePathText, TellsUrlsFromPathsAndRefusesByText) {
  struct Case {
    const char* text;
    const char* local;  // the local path, or the error text
  };
  const Case cases[] = {
      {"Rechnung-1.pdf", "Rechnung-1.pdf"},
      {"a:b.pdf", "a:b.pdf"},  // a one-letter scheme starts a path
      {"Rechnung:1.pdf", "URL is not a valid path"},
      {"file:///home/u/Downloads/a%20b.pdf", "/home/u/Downloads/a b.pdf"},
      {"file://localhost/home/u/a.pdf", "/home/u/a.pdf"},
      {"FILE:///x.pdf", "/x.pdf"},
      {"file://host/x.pdf", "URL is not a valid path"},
      {"file:relative.pdf", "URL is not a valid path"},
      {"mailto:x@y.de", "URL is not a valid path"},
      {"..", "unsafe path: cannot traverse directory, rewrite the path without the use of `../`"},
      {"a/..", "unsafe path: cannot traverse directory, rewrite the path without the use of `../`"},
      {"...", "..."},
      {"..a", "..a"},
      {"file:///x/%2E%2E/y", "unsafe path: cannot traverse directory, rewrite the path without the use of `../`"},
      {"file:///x/%00", "unsafe path: the path contains a NUL byte"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_file_path_text(c.text);
    if (!parsed) {
      EXPECT_EQ(parsed.error(), c.local) << c.text;
      continue;
    }
    auto local = to_local_path(*parsed);
    EXPECT_EQ(local ? local->string() : local.error(), c.local) << c.text;
  }
}

}  // namespace
}  // namespace tallyvane
