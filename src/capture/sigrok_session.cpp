#include "capture/readers.h"
#include "io/file_error.h"

#if I2C_HAVE_LIBZIP

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/packed_samples.h"
#include "capture/text_values.h"

namespace i2c::capture {
namespace {

constexpr std::size_t kPieceBytes = std::size_t{1} << 22;
constexpr zip_uint64_t kMaxTextMember = std::size_t{1} << 20;  // version, metadata

std::string member_place(const std::string& member) {
  return "member " + member;
}

std::string member_place(const std::string& member, std::uint64_t offset) {
  return "member " + member + ", " + io::at_byte(offset);
}

std::optional<unsigned> to_unsigned(std::string_view text) {
  text = trim(text);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return {};
  return value;
}

bool starts_like_zip(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[4] = {};
  in.read(head, sizeof head);
  return in.gcount() == 4 && std::memcmp(head, "PK\x03\x04", 4) == 0;
}

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct MemberCloser {
  void operator()(zip_file_t* member) const { zip_fclose(member); }
};

// The session's zip archive and its members, read in pieces.
class SessionArchive {
 public:
  explicit SessionArchive(const std::filesystem::path& file) : name_(file.string()) {
    int code = 0;
    archive_.reset(zip_open(name_.c_str(), ZIP_RDONLY, &code));
    if (!archive_) {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      const std::string why = zip_error_strerror(&error);
      zip_error_fini(&error);
      if (code == ZIP_ER_NOZIP && starts_like_zip(file)) {
        throw io::FileError(name_, "",
                            "a zip archive without its directory at the end: the file was cut "
                            "short (truncated) or is corrupt");
      }
      throw io::FileError(name_, "",
                          "cannot read it as a zip archive (a sigrok session is one): " + why);
    }
  }

  const std::string& name() const { return name_; }

  std::optional<zip_uint64_t> find(const std::string& member) const {
    const zip_int64_t index = zip_name_locate(archive_.get(), member.c_str(), 0);
    if (index < 0) return {};
    return static_cast<zip_uint64_t>(index);
  }

  std::vector<std::string> member_names() const {
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* n = zip_get_name(archive_.get(), static_cast<zip_uint64_t>(i), 0);
      if (n != nullptr) names.emplace_back(n);
    }
    return names;
  }

  zip_uint64_t size_of(zip_uint64_t index, const std::string& member) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
      throw io::FileError(name_, member_place(member),
                          "cannot tell its size: " + std::string(zip_strerror(archive_.get())));
    }
    return stat.size;
  }

  // Calls `piece(bytes, count)` for consecutive pieces of the member, then checks that it gave as
  // many bytes as the archive's directory says it holds.
  template <typename Piece>
  void read(zip_uint64_t index, const std::string& member, unsigned char* buffer, std::size_t room,
            Piece&& piece) {
    const zip_uint64_t size = size_of(index, member);
    const std::unique_ptr<zip_file_t, MemberCloser> file(zip_fopen_index(archive_.get(), index, 0));
    if (!file) {
      throw io::FileError(name_, member_place(member),
                          "cannot open it: " + std::string(zip_strerror(archive_.get())));
    }
    std::uint64_t done = 0;
    for (;;) {
      const zip_int64_t got = zip_fread(file.get(), buffer, room);
      if (got < 0) {
        throw io::FileError(name_, member_place(member, done),
                            std::string("cannot read it (truncated or corrupt archive): ") +
                                zip_error_strerror(zip_file_get_error(file.get())));
      }
      if (got == 0) break;
      done += static_cast<std::uint64_t>(got);
      piece(buffer, static_cast<std::size_t>(got));
    }
    if (done != size) {
      throw io::FileError(name_, member_place(member, done),
                          "the member ends early: the archive says it holds " +
                              std::to_string(size) + " bytes (truncated or corrupt archive)");
    }
  }

  // A small text member, whole; nullopt when there is none of that name.
  std::optional<std::string> text(const std::string& member) {
    const auto index = find(member);
    if (!index) return {};
    const zip_uint64_t size = size_of(*index, member);
    if (size > kMaxTextMember) {
      throw io::FileError(
          name_, member_place(member),
          "is " + std::to_string(size) + " bytes long, too long for a sigrok " + member);
    }
    std::string bytes;
    unsigned char buffer[4096];
    read(*index, member, buffer, sizeof buffer, [&](const unsigned char* p, std::size_t n) {
      bytes.append(reinterpret_cast<const char*>(p), n);
    });
    return bytes;
  }

 private:
  std::string name_;
  std::unique_ptr<zip_t, ArchiveCloser> archive_;
};

struct Probe {
  std::string name;
  unsigned line;
};

struct Metadata {
  double samplerate = 0;
  std::optional<unsigned> unitsize;
  std::optional<unsigned> total_probes;
  unsigned unitsize_line = 0;
  unsigned total_probes_line = 0;
  std::string capturefile = "logic-1";
  std::map<unsigned, Probe> probes;  // by data bit
};

// The [device 1] section of the session's metadata, an INI text.
Metadata read_metadata(const std::string& text, const std::string& file) {
  Metadata meta;
  bool in_device = false;
  bool seen_device = false;
  unsigned line_number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trim(std::string_view(text).substr(at, end - at));
    at = end + 1;
    ++line_number;
    const auto bad = [&](const std::string& what) {
      return io::FileError(file, "member metadata, " + io::at_line(line_number), what);
    };
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') throw bad("a section header without its closing ]");
      in_device = trim(line.substr(1, line.size() - 2)) == "device 1";
      seen_device = seen_device || in_device;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      throw bad("a line that is neither a section nor key=value");
    if (!in_device) continue;
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (key == "samplerate") {
      meta.samplerate = rate_from_text(value);
      if (!(meta.samplerate > 0))
        throw bad("samplerate \"" + std::string(value) + "\" is not a sample rate");
    } else if (key == "unitsize") {
      meta.unitsize = to_unsigned(value);
      if (!meta.unitsize) throw bad("unitsize \"" + std::string(value) + "\" is not a number");
      if (*meta.unitsize == 0) throw bad("unitsize is 0: a sample needs at least one byte");
      if (*meta.unitsize > PackedSamples::kMaxUnitsize) {
        throw bad("unitsize " + std::string(value) + " is more than the " +
                  std::to_string(PackedSamples::kMaxUnitsize) + " bytes a sample may have");
      }
      meta.unitsize_line = line_number;
    } else if (key == "total probes") {
      meta.total_probes = to_unsigned(value);
      if (!meta.total_probes)
        throw bad("total probes \"" + std::string(value) + "\" is not a number");
      meta.total_probes_line = line_number;
    } else if (key == "capturefile") {
      if (value.empty()) throw bad("capturefile is empty");
      meta.capturefile = std::string(value);
    } else if (key.size() > 5 && key.substr(0, 5) == "probe") {
      const auto n = to_unsigned(key.substr(5));
      if (!n || *n == 0)
        throw bad("\"" + std::string(key) + "\" is not a probe (probe1, probe2, ...)");
      meta.probes[*n - 1] = Probe{std::string(value), line_number};
    }
  }
  if (!seen_device) throw io::FileError(file, "member metadata", "has no [device 1] section");
  if (!meta.unitsize) {
    // Older sessions may leave it out: one byte per eight probes.
    if (!meta.total_probes || *meta.total_probes == 0) {
      throw io::FileError(file, "member metadata",
                          "[device 1] gives neither unitsize nor total probes");
    }
    meta.unitsize = (*meta.total_probes + 7) / 8;
  }
  const unsigned bits = 8 * *meta.unitsize;
  const std::string unit = "a sample of " + std::to_string(*meta.unitsize) +
                           (*meta.unitsize == 1 ? " byte" : " bytes") + " (unitsize " +
                           std::to_string(*meta.unitsize) + ")";
  for (const auto& [bit, probe] : meta.probes) {
    if (bit >= bits) {
      throw io::FileError(file, "member metadata, " + io::at_line(probe.line),
                          "probe" + std::to_string(bit + 1) + " is data bit " +
                              std::to_string(bit) + ", beyond " + unit);
    }
  }
  if (meta.total_probes && *meta.total_probes > bits) {
    throw io::FileError(
        file, "member metadata, " + io::at_line(meta.total_probes_line),
        "total probes " + std::to_string(*meta.total_probes) + " do not fit in " + unit);
  }
  return meta;
}

struct Chunk {
  std::string name;
  zip_uint64_t index;
};

// The members that hold the samples, in order: capturefile-1, capturefile-2, ... (version 2,
// in numeric order whatever their order in the zip), or capturefile alone (version 1).
std::vector<Chunk> sample_members(const SessionArchive& archive, const std::string& base) {
  std::vector<std::pair<unsigned, std::string>> numbered;
  const std::string prefix = base + "-";
  for (const std::string& name : archive.member_names()) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const auto n = to_unsigned(std::string_view(name).substr(prefix.size()));
    if (n && *n != 0 && std::isdigit(static_cast<unsigned char>(name[prefix.size()]))) {
      numbered.emplace_back(*n, name);
    }
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<Chunk> chunks;
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    const unsigned expected = static_cast<unsigned>(i + 1);
    if (numbered[i].first != expected) {
      throw io::FileError(archive.name(), member_place(prefix + std::to_string(expected)),
                          "is missing, yet " + numbered[i].second + " is there");
    }
    chunks.push_back(Chunk{numbered[i].second, *archive.find(numbered[i].second)});
  }
  if (chunks.empty()) {
    if (const auto whole = archive.find(base)) chunks.push_back(Chunk{base, *whole});
  }
  if (chunks.empty()) {
    throw io::FileError(archive.name(), "",
                        "holds no samples: no member " + base + " or " + prefix + "1");
  }
  return chunks;
}

}  // namespace

ReadSummary read_sigrok_session(const std::filesystem::path& input, const ReadOptions& options,
                                CaptureWriter& out, const ReadProgress& progress) {
  const std::string file = input.string();
  SessionArchive archive(input);

  const auto version_text = archive.text("version");
  if (!version_text) {
    throw io::FileError(file, "", "no member version: not a sigrok session file");
  }
  const auto version = to_unsigned(*version_text);
  if (!version || (*version != 1 && *version != 2)) {
    throw io::FileError(file, member_place("version"),
                        "session version \"" + std::string(trim(*version_text)) +
                            "\" is not one this tool reads (1 or 2)");
  }
  const auto metadata_text = archive.text("metadata");
  if (!metadata_text) {
    throw io::FileError(file, "", "no member metadata: not a sigrok session file");
  }
  const Metadata meta = read_metadata(*metadata_text, file);

  std::vector<Channel> channels;
  for (unsigned bit = 0; bit < 8 * *meta.unitsize; ++bit) {
    const auto probe = meta.probes.find(bit);
    channels.push_back(Channel{bit, probe == meta.probes.end() ? "" : probe->second.name});
  }
  ReadSummary summary;
  summary.lines = choose_lines(channels, options.lines, file);
  summary.samplerate = meta.samplerate > 0 ? meta.samplerate : options.samplerate;

  const std::vector<Chunk> chunks = sample_members(archive, meta.capturefile);
  std::uint64_t total = 0;
  for (const Chunk& c : chunks) total += archive.size_of(c.index, c.name);

  PackedSamples samples(*meta.unitsize, summary.lines.scl.number, summary.lines.sda.number, out);
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPieceBytes]);
  std::uint64_t done = 0;
  std::uint64_t member_bytes = 0;
  for (const Chunk& c : chunks) {
    member_bytes = 0;
    archive.read(c.index, c.name, buffer.get(), kPieceBytes,
                 [&](const unsigned char* bytes, std::size_t count) {
                   samples.feed(bytes, count);
                   member_bytes += count;
                   done += count;
                   if (progress) progress(done, total);
                 });
  }
  if (samples.pending_bytes() != 0) {
    const std::uint64_t cut =
        member_bytes - std::min<std::uint64_t>(member_bytes, samples.pending_bytes());
    throw io::FileError(file, member_place(chunks.back().name, cut),
                        "the samples end " + std::to_string(samples.pending_bytes()) +
                            " byte(s) into a sample of " + std::to_string(*meta.unitsize) +
                            " bytes");
  }
  return summary;
}

}  // namespace i2c::capture

#else  // built without libzip

namespace i2c::capture {

ReadSummary read_sigrok_session(const std::filesystem::path& input, const ReadOptions&,
                                CaptureWriter&, const ReadProgress&) {
  throw io::FileError(input.string(), "",
                      "this build of i2c-capture cannot read sigrok session files (it was "
                      "built without libzip); export the samples with sigrok-cli -O binary and "
                      "convert them with --format raw, or use a build that has libzip");
}

}  // namespace i2c::capture

#endif
