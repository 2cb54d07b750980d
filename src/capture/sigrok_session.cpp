// sigrok session files (.sr, as PulseView and sigrok-cli write them): a zip archive of version
// 1 or 2 with its metadata (sample rate, unitsize, probe names) and the samples of the logic
// device in its capturefile members, stored or deflated. Refused: other versions, a session
// without its version or metadata, metadata without a [device 1] section, chunk names sigrok
// would not read.
#include "capture/readers.h"
#include "io/file_error.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/packed_samples.h"
#include "capture/text/text_values.h"
#include "capture/zip/zip_archive.h"
#include "capture/zip/zip_member_reader.h"

namespace i2c::capture {
namespace {

// Size of the one buffer all sample members are read through. It need not be a multiple of the
// unitsize, as an unfinished sample stays pending in PackedSamples.
constexpr std::size_t kPieceBytes = std::size_t{1} << 22;
constexpr std::uint64_t kMaxTextMember = std::uint64_t{1} << 20;  // version, metadata

std::string member_place(const std::string& member) {
  return "member " + member;
}

std::string member_place(const std::string& member, std::uint64_t offset) {
  return "member " + member + ", " + io::at_byte(offset);
}

// Parses into 64 bits first, so that a value past the range of unsigned gives nullopt rather than
// wrapping: 4294967296 would otherwise become 0 where unsigned has 32 bits.
std::optional<unsigned> to_unsigned(std::string_view text) {
  std::uint64_t value = 0;
  if (!read_integer(text, value) || value > std::numeric_limits<unsigned>::max()) return {};
  return static_cast<unsigned>(value);
}

// The session's zip archive and its members, read in pieces.
class SessionArchive {
 public:
  // Only the members read are kept: a directory of any size costs no memory beyond them.
  explicit SessionArchive(io::InputFile& file)
      : archive_(file,
                 [](std::string_view name) { return name == "version" || name == "metadata"; }) {}

  // From here on only the members that may hold samples, `base` and `base`-N, are kept.
  void keep_samples(const std::string& base) {
    const std::string prefix = base + "-";
    archive_.keep_only([&](std::string_view name) {
      if (name == base) return true;
      if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
      const std::string_view number = name.substr(prefix.size());
      return std::all_of(number.begin(), number.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
    });
  }

  const std::string& name() const { return archive_.name(); }

  const ZipMember* find(const std::string& member) const { return archive_.find(member); }

  const std::vector<ZipMember>& members() const { return archive_.members(); }

  // Calls `piece(bytes, count)` for consecutive pieces of the member; the reader checks its size
  // and CRC at its end.
  template <typename Piece>
  void read(const ZipMember& member, unsigned char* buffer, std::size_t room, Piece&& piece) {
    // A new reader for each call starts at the member's first byte. The loop goes on until read
    // gives 0, so the check at the member's end is reached unless something throws.
    ZipMemberReader reader(archive_, member);
    while (const std::size_t got = reader.read(buffer, room)) piece(buffer, got);
  }

  // A small text member, whole; nullopt when there is none of that name.
  std::optional<std::string> text(const std::string& member) {
    const ZipMember* entry = find(member);
    if (entry == nullptr) return {};
    // Checked before any byte is read, so an oversized member is refused without being held in
    // memory.
    if (entry->size > kMaxTextMember) {
      throw io::FileError(name(), member_place(member),
                          "is " + std::to_string(entry->size) +
                              " bytes long, too long for a sigrok " + member + " (at most " +
                              std::to_string(kMaxTextMember) + ")");
    }
    std::string bytes;
    unsigned char buffer[4096];
    read(*entry, buffer, sizeof buffer, [&](const unsigned char* p, std::size_t n) {
      bytes.append(reinterpret_cast<const char*>(p), n);
    });
    return bytes;
  }

 private:
  ZipArchive archive_;
};

struct Probe {
  std::string name;
  unsigned line;
};

// The values as read_metadata leaves them. A samplerate of 0 means that none was given; unitsize
// is always set on return, derived from total_probes if need be, so the caller dereferences it
// without a test.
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
    // Lines end in LF, CR LF or a CR alone.
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trim(std::string_view(text).substr(at, end - at));
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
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
    const std::uint64_t bytes = (std::uint64_t{*meta.total_probes} + 7) / 8;
    if (bytes > PackedSamples::kMaxUnitsize) {
      throw io::FileError(
          file, "member metadata, " + io::at_line(meta.total_probes_line),
          "total probes " + std::to_string(*meta.total_probes) + " and no unitsize: samples of " +
              std::to_string(bytes) + " bytes, more than the " +
              std::to_string(PackedSamples::kMaxUnitsize) + " bytes a sample may have");
    }
    meta.unitsize = static_cast<unsigned>(bytes);
  }
  // Probes beyond the sample (sigrok 0.2.0 wrote "total probes = 32" with "unitsize = 1") hold
  // no samples; sigrok reads them as low, and only choosing one of them is refused.
  return meta;
}

struct Chunk {
  std::string name;
  const ZipMember* member;
};

// The members that hold the samples, in order: capturefile-1, capturefile-2, ... (version 2,
// in numeric order whatever their order in the zip), or capturefile alone (version 1).
// sigrok reads the chunks by those names only, so a number it would not read (0, or one written
// with a leading zero) is refused rather than left out.
std::vector<Chunk> sample_members(const SessionArchive& archive, const std::string& base) {
  std::vector<std::pair<unsigned, std::string>> numbered;
  const std::string prefix = base + "-";
  for (const ZipMember& member : archive.members()) {
    const std::string& name = member.name;
    // The prefix alone is skipped as well, so number has at least one character: all_of would be
    // true of an empty one, and front() needs one.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view number = std::string_view(name).substr(prefix.size());
    // A name with anything but digits after the prefix, such as logic-1-old, is some other member
    // and is passed over, not refused.
    if (!std::all_of(number.begin(), number.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      continue;
    }
    const auto n = to_unsigned(number);
    if (!n || *n == 0 || number.front() == '0') {
      throw io::FileError(archive.name(), member_place(name),
                          "not a name sigrok reads samples from (" + prefix + "1, " + prefix +
                              "2, ..., no leading zero): its samples would be left out");
    }
    numbered.emplace_back(*n, name);
  }
  // Pairs compare by number first, so chunk 2 comes before chunk 10, which sorting by name would
  // reverse.
  std::sort(numbered.begin(), numbered.end());
  std::vector<Chunk> chunks;
  for (std::size_t i = 0; i < numbered.size(); ++i) {
    const unsigned expected = static_cast<unsigned>(i + 1);
    // The numbers must run from 1 without a gap: with 1 and 3 present, i = 1 expects 2, finds 3,
    // and the error names chunk 2.
    if (numbered[i].first != expected) {
      throw io::FileError(archive.name(), member_place(prefix + std::to_string(expected)),
                          "is missing, yet " + numbered[i].second + " is there");
    }
    chunks.push_back(Chunk{numbered[i].second, archive.find(numbered[i].second)});
  }
  // The session's version is not consulted: the member without a number is used only if there are
  // no numbered ones.
  if (chunks.empty()) {
    if (const ZipMember* whole = archive.find(base)) chunks.push_back(Chunk{base, whole});
  }
  if (chunks.empty()) {
    throw io::FileError(archive.name(), "",
                        "holds no samples: no member " + base + " or " + prefix + "1");
  }
  return chunks;
}

}  // namespace

ReadSummary read_sigrok_session(const Source& input, const ReadOptions& options, CaptureWriter& out,
                                const ReadProgress& progress) {
  SessionArchive archive(input.opened());
  const std::string file = archive.name();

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

  const unsigned bits = 8 * *meta.unitsize;
  std::vector<Channel> channels;
  for (unsigned bit = 0; bit < bits; ++bit) {
    const auto probe = meta.probes.find(bit);
    channels.push_back(Channel{bit, probe == meta.probes.end() ? "" : probe->second.name});
  }
  for (auto probe = meta.probes.lower_bound(bits); probe != meta.probes.end(); ++probe) {
    channels.push_back(Channel{probe->first, probe->second.name});
  }
  ReadSummary summary;
  const std::vector<unsigned>& at_once = options.channels_at_once;
  if (!at_once.empty()) {
    // Lines being picked: those asked for, by number, whatever their names.
    summary.lines = {{at_once.front(), ""},
                     {at_once.size() > 1 ? at_once[1] : at_once.front(), ""}};
  } else {
    summary.lines = choose_lines(channels, options.lines, file);
  }
  for (const Channel* line : {&summary.lines.scl, &summary.lines.sda}) {
    if (line->number < bits || !at_once.empty()) continue;
    throw io::FileError(file, "member metadata, " + io::at_line(meta.probes.at(line->number).line),
                        "probe" + std::to_string(line->number + 1) + " is data bit " +
                            std::to_string(line->number) + ", beyond a sample of " +
                            std::to_string(*meta.unitsize) +
                            (*meta.unitsize == 1 ? " byte" : " bytes") + " (unitsize " +
                            std::to_string(*meta.unitsize) + "): it holds no samples");
  }
  summary.samplerate = meta.samplerate > 0 ? meta.samplerate : options.samplerate;

  archive.keep_samples(meta.capturefile);
  const std::vector<Chunk> chunks = sample_members(archive, meta.capturefile);
  std::uint64_t total = 0;
  for (const Chunk& c : chunks) total += c.member->size;

  out.begin(summary.samplerate, summary.lines);
  PackedSamples samples = at_once.empty() ? PackedSamples(*meta.unitsize, summary.lines.scl.number,
                                                          summary.lines.sda.number, out)
                                          : PackedSamples(*meta.unitsize, at_once, out);
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kPieceBytes]);
  std::uint64_t done = 0;
  std::uint64_t member_bytes = 0;
  for (const Chunk& c : chunks) {
    member_bytes = 0;
    archive.read(*c.member, buffer.get(), kPieceBytes,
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
