// The file-system service: `exists` and `write_file`, confined to the file scope.

#include <optional>

#include "src/args.h"
#include "src/atomic_write.h"
#include "src/file_path.h"
#include "src/json_reader.h"
#include "src/services.h"
#include "src/text.h"

namespace tallyvane {
namespace {

// The `baseDir` of an options object: nothing when absent or null; an integer of 0 to 65535.
Result<std::optional<int>> base_dir_of(const Json& options, const Args& args, std::string_view arg_name) {
  // Absent or null gives no base directory; a non-integer such as 7.0, a value below 0 or one
  // above 65535 is a type error naming "u16", and {"baseDir": 7} gives 7.
  const auto found = options.find("baseDir");
  if (found == options.end() || found->is_null()) return std::optional<int>();
  if (!found->is_number_integer() || found->get<std::int64_t>() < 0 || found->get<std::int64_t>() > 65535)
    return args.type_error(arg_name, *found, "u16");
  return std::optional<int>(static_cast<int>(found->get<std::int64_t>()));
}

CommandReply exists(Host& host, const CommandCall& call) {
  const Args args(call, "exists");
  // A missing or non-string path fails with the Args error text.
  auto text = args.string("path");
  if (!text) return CommandReply::failure(text.error());
  auto parsed = parse_file_path_text(*text);
  // Text refusals such as ".." are wrapped by args.error with the argument name.
  if (!parsed) return CommandReply::failure(args.error("path", parsed.error()).message);

  std::optional<int> base;
  auto options = args.optional("options");
  if (!options) return CommandReply::failure(options.error());
  // Absent or null options mean no base directory; anything else must be an object.
  if (*options != nullptr) {
    if (!(*options)->is_object()) return CommandReply::failure(args.type_error("options", **options, "struct BaseOptions").message);
    auto dir = base_dir_of(**options, args, "options");
    if (!dir) return CommandReply::failure(dir.error());
    base = *dir;
  }

  // Order of checks: path text, options, local path, then scope, so a bad option is reported
  // before an unusable URL.
  auto local = to_local_path(*parsed);
  if (!local) return CommandReply::failure(local.error());
  auto resolved = resolve_file_path(host.platform(), host.context().authority.global_scope("fs"), *local, base);
  if (!resolved) return CommandReply::failure(resolved.error());
  // Answers true or false, looked up beneath the open Downloads handle rather than by the absolute
  // path.
  return CommandReply::success(Json(exists_beneath(resolved->downloads, resolved->relative)));
}

// The `options` header: used only when it is visible ASCII and reads as write options.
struct ParsedWriteOptions {
  WriteOptions write;
  std::optional<int> base;
};

// Any flaw (no header, bytes outside visible ASCII, bad JSON, a wrong type or range) drops every
// option and yields the defaults rather than an error; unknown names and null values are skipped.
std::optional<ParsedWriteOptions> read_write_options(const std::string* header) {
  if (header == nullptr || !is_visible_ascii(*header)) return std::nullopt;
  auto json = read_json(*header);
  if (!json || !json->is_object()) return std::nullopt;
  ParsedWriteOptions out;
  for (const auto& [name, value] : json->items()) {
    if (value.is_null()) continue;
    if (name == "baseDir") {
      if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 65535)
        return std::nullopt;
      out.base = static_cast<int>(value.get<std::int64_t>());
    } else if (name == "append" || name == "create" || name == "createNew") {
      if (!value.is_boolean()) return std::nullopt;
      (name == "append" ? out.write.append : name == "create" ? out.write.create : out.write.create_new) =
          value.get<bool>();
    } else if (name == "mode") {
      // mode must fit 32 bits, 0 to 4294967295.
      if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 0xffffffffLL)
        return std::nullopt;
      out.write.mode = static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
  }
  return out;
}

CommandReply write_file(Host& host, const CommandCall& call) {
  // The path comes percent-encoded in a header, while the body carries the bytes to write.
  const std::string* path_header = call.headers.find("path");
  if (path_header == nullptr) return CommandReply::failure("missing file path");
  const std::string decoded = percent_decode(*path_header);
  if (!is_valid_utf8(decoded)) return CommandReply::failure("path is not a valid UTF-8");
  auto parsed = parse_file_path_text(decoded);
  if (!parsed) return CommandReply::failure(parsed.error());

  // A malformed options header falls back to no base directory and the WriteOptions defaults.
  const auto options = read_write_options(call.headers.find("options")).value_or(ParsedWriteOptions{});

  auto local = to_local_path(*parsed);
  if (!local) return CommandReply::failure(local.error());
  auto resolved =
      resolve_file_path(host.platform(), host.context().authority.global_scope("fs"), *local, options.base);
  if (!resolved) return CommandReply::failure(resolved.error());
  // The target is located before the body is read, so a refused path fails without touching the
  // bytes.
  auto target = locate_write_target(*resolved, options.write);
  if (!target) return CommandReply::failure(target.error());

  Bytes from_json;
  std::span<const std::uint8_t> bytes;
  // Raw bytes are used in place; a JSON array is converted into from_json, which must outlive the
  // write.
  if (const auto* raw = std::get_if<Bytes>(&call.args)) {
    bytes = *raw;
  } else if (const auto& json = std::get<Json>(call.args); json.is_array()) {
    from_json.reserve(json.size());
    // Non-integer and negative elements are skipped and each kept value is taken mod 256: [1, 257,
    // -1, "x"] gives the bytes 1, 1.
    for (const Json& element : json) {
      if (element.is_number_integer() && (element.is_number_unsigned() || element.get<std::int64_t>() >= 0))
        from_json.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>() % 256));
    }
    bytes = from_json;
  } else {
    return CommandReply::failure("unexpected invoke body");
  }

  auto written =
      write_file_beneath(host.platform(), *target, resolved->as_given, bytes, options.write, host.pool().stop_token());
  if (!written) return CommandReply::failure(written.error());
  return CommandReply::success(Json(nullptr));
}

}  // namespace

// exists answers at once on the calling thread; write_file runs on the worker pool and answers
// later through run_async.
bool fs_service(Host& host, std::string_view command, CommandCall& call, const Responder& respond) {
  if (command == "exists") {
    respond(exists(host, call));
    return true;
  }
  if (command == "write_file") {
    // The task owns the moved call through the shared_ptr after this frame returns; host is
    // captured by reference, which its outliving every call covers.
    auto shared = std::make_shared<CommandCall>(std::move(call));
    run_async(host, respond, [&host, shared] { return write_file(host, *shared); });
    return true;
  }
  // Unknown names are left to other handlers, with nothing answered.
  return false;
}

}  // namespace tallyvane
