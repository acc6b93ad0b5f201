#include "tools/catalogue_builder.h"

#include <brotli/encode.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "src/text.h"

namespace tallyvane::catalogue {
namespace {

constexpr std::size_t k_keys_per_bucket = 5;

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

struct KeyHash {
  std::uint32_t g, f1, f2;
};

std::optional<PerfectHash> try_seed(std::span<const std::string> keys, std::uint64_t seed) {
  const std::size_t table = keys.size();
  const std::size_t bucket_count = (table + k_keys_per_bucket - 1) / k_keys_per_bucket;
  std::vector<KeyHash> hashes;
  hashes.reserve(table);
  for (const auto& key : keys) {
    const auto h = siphash13_128(0, seed, std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
    hashes.push_back({static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
                      static_cast<std::uint32_t>(h.h2)});
  }
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < table; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  for (std::size_t i = 0; i < bucket_count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHash result;
  result.seed = seed;
  result.displacements.assign(bucket_count, Displacement{0, 0});
  result.slot_of_key.assign(table, 0);
  std::vector<bool> taken(table, false);
  std::vector<std::uint64_t> tried(table, 0);
  std::uint64_t generation = 0;
  std::vector<std::size_t> placed;
  for (std::size_t bucket : order) {
    if (buckets[bucket].empty()) continue;
    bool done = false;
    for (std::uint32_t d1 = 0; d1 < table && !done; ++d1) {
      for (std::uint32_t d2 = 0; d2 < table && !done; ++d2) {
        ++generation;
        placed.clear();
        bool fits = true;
        for (std::size_t key : buckets[bucket]) {
          const KeyHash& h = hashes[key];
          const std::size_t slot = (d2 + h.f1 * d1 + h.f2) % table;
          if (taken[slot] || tried[slot] == generation) {
            fits = false;
            break;
          }
          tried[slot] = generation;
          placed.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t i = 0; i < placed.size(); ++i) {
          taken[placed[i]] = true;
          result.slot_of_key[buckets[bucket][i]] = placed[i];
        }
        result.displacements[bucket] = {d1, d2};
        done = true;
      }
    }
    if (!done) return std::nullopt;
  }
  return result;
}

void append_cpp_string(std::ostringstream& out, std::string_view text) {
  out << "std::string_view(\"";
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '.' || c == '_' || c == '-';
    if (plain) {
      out << static_cast<char>(c);
    } else {
      const char octal[] = {'\\', static_cast<char>('0' + ((c >> 6) & 7)), static_cast<char>('0' + ((c >> 3) & 7)),
                            static_cast<char>('0' + (c & 7)), 0};
      out << octal;
    }
  }
  out << "\", " << text.size() << ")";
}

}  // namespace

Result<std::vector<SourceFile>> read_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return fail("not a folder: " + folder.string());
  std::vector<SourceFile> files;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const std::string relative = std::filesystem::relative(it->path(), folder, error).generic_string();
    if (!is_valid_utf8(relative)) return fail("file name is not UTF-8: " + it->path().string());
    std::ifstream in(it->path(), std::ios::binary);
    std::vector<std::uint8_t> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return fail("cannot read " + it->path().string());
    files.push_back({"/" + relative, std::move(content)});
  }
  if (error) return fail("cannot walk " + folder.string() + ": " + error.message());
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  return files;
}

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> content) {
  std::size_t size = BrotliEncoderMaxCompressedSize(content.size());
  if (size == 0) size = content.size() + 1024;
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, content.size(), content.data(), &size, out.data()))
    throw std::runtime_error("Brotli compression failed");
  out.resize(size);
  return out;
}

std::optional<PerfectHash> find_perfect_hash(std::span<const std::string> keys) {
  if (keys.empty()) return std::nullopt;
  std::vector<std::string> sorted(keys.begin(), keys.end());
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
  std::uint64_t state = 0x74616c6c7976616eULL;  // fixed: the same input gives the same catalogue
  for (int attempt = 0; attempt < 10000; ++attempt) {
    if (auto found = try_seed(keys, splitmix64(state))) return found;
  }
  return std::nullopt;
}

Result<BuiltCatalogue> build_catalogue(const std::vector<SourceFile>& files) {
  BuiltCatalogue built;
  if (files.empty()) return built;

  // Identical contents share one stream: compress each distinct content once.
  std::map<std::string, std::size_t> stream_of_content;
  std::vector<std::size_t> file_stream(files.size());
  std::vector<const std::vector<std::uint8_t>*> distinct;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string content(files[i].content.begin(), files[i].content.end());
    const auto [it, inserted] = stream_of_content.emplace(std::move(content), distinct.size());
    if (inserted) distinct.push_back(&files[i].content);
    file_stream[i] = it->second;
  }
  std::vector<std::future<std::vector<std::uint8_t>>> jobs;
  jobs.reserve(distinct.size());
  for (const auto* content : distinct)
    jobs.push_back(std::async(std::launch::async, [content] { return brotli_compress(*content); }));
  for (auto& job : jobs) built.streams.push_back(job.get());

  std::vector<std::string> keys;
  keys.reserve(files.size());
  for (const auto& file : files) keys.push_back(file.key);
  const auto hash = find_perfect_hash(keys);
  if (!hash) return fail("no perfect hash found for the catalogue's keys");
  built.seed = hash->seed;
  built.displacements = hash->displacements;
  built.slot_keys.assign(files.size(), {});
  built.slot_stream.assign(files.size(), 0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    built.slot_keys[hash->slot_of_key[i]] = files[i].key;
    built.slot_stream[hash->slot_of_key[i]] = file_stream[i];
  }
  return built;
}

std::string emit_cpp(const BuiltCatalogue& catalogue, std::string_view function) {
  std::ostringstream out;
  out << "// Generated by tallyvane_catalogue_gen (host/tools); do not edit.\n"
      << "#include \"config/asset_catalogue.h\"\n\nnamespace tallyvane {\n";
  if (catalogue.slot_keys.empty()) {
    out << "const AssetCatalogue& " << function << "() {\n"
        << "  static constexpr AssetCatalogue catalogue{{}, {}, 0};\n  return catalogue;\n}\n}  // namespace tallyvane\n";
    return out.str();
  }
  out << "namespace {\n\n";
  for (std::size_t s = 0; s < catalogue.streams.size(); ++s) {
    out << "constexpr std::uint8_t k_stream_" << s << "[] = {";
    const auto& stream = catalogue.streams[s];
    for (std::size_t i = 0; i < stream.size(); ++i) {
      if (i % 32 == 0) out << "\n";
      out << static_cast<unsigned>(stream[i]) << ',';
    }
    out << "\n};\n";
  }
  out << "\nconstexpr AssetEntry k_entries[] = {\n";
  for (std::size_t slot = 0; slot < catalogue.slot_keys.size(); ++slot) {
    out << "    {";
    append_cpp_string(out, catalogue.slot_keys[slot]);
    out << ", k_stream_" << catalogue.slot_stream[slot] << "},\n";
  }
  out << "};\n\nconstexpr Displacement k_displacements[] = {\n";
  for (const auto& d : catalogue.displacements) out << "    {" << d.d1 << ", " << d.d2 << "},\n";
  out << "};\n\n}  // namespace\n\nconst AssetCatalogue& " << function << "() {\n"
      << "  static constexpr AssetCatalogue catalogue{k_displacements, k_entries, 0x" << std::hex << catalogue.seed
      << std::dec << "ULL};\n  return catalogue;\n}\n\n}  // namespace tallyvane\n";
  return out.str();
}

}  // namespace tallyvane::catalogue
