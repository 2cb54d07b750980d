// Writes I2C traffic at 400 kHz (random bytes in frames between start and stop) in the formats
// of other tools, about SIZE MiB each: make_formats vcd|saleae-csv|saleae-bin PATH MIB
// PATH is a file for vcd and saleae-csv, a folder for saleae-bin (digital_0.bin is SCL,
// digital_1.bin SDA, version 1, one chunk).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The bus's changes, in nanoseconds: each call to `next` gives the time and both levels after
// one change.
class Traffic {
 public:
  struct Change {
    std::uint64_t ns;
    bool scl;
    bool sda;
  };

  Change next() {
    while (pending_.empty()) frame();
    const Change c = pending_.back();
    pending_.pop_back();
    return c;
  }

 private:
  static constexpr std::uint64_t kBit = 2500;

  void set(std::uint64_t at, bool scl, bool sda) {
    if (scl == scl_ && sda == sda_) return;
    scl_ = scl;
    sda_ = sda;
    queue_.push_back({at, scl, sda});
  }

  // Start, an address and a few bytes with their acknowledge bits, stop, then the bus idles.
  void frame() {
    set(t_, true, false);  // start
    t_ += kBit / 2;
    const int bytes = 2 + static_cast<int>(rng_() % 6);
    for (int b = 0; b < bytes; ++b) {
      const unsigned value = static_cast<unsigned>(rng_() & 0xff) << 1;  // and an ack of 0
      for (int bit = 8; bit >= 0; --bit) {
        set(t_, false, sda_);
        set(t_ + 600, false, ((value >> bit) & 1) != 0);
        set(t_ + kBit / 2, true, sda_);
        t_ += kBit;
      }
    }
    set(t_, false, sda_);
    set(t_ + 600, false, false);
    set(t_ + kBit / 2, true, false);
    set(t_ + kBit, true, true);  // stop
    t_ += 4 * kBit;
    pending_.assign(queue_.rbegin(), queue_.rend());
    queue_.clear();
  }

  std::mt19937_64 rng_{12345};
  std::uint64_t t_ = 10000;
  bool scl_ = true;
  bool sda_ = true;
  std::vector<Change> queue_;
  std::vector<Change> pending_;
};

class Out {
 public:
  explicit Out(const std::filesystem::path& file) : f_(std::fopen(file.string().c_str(), "wb")) {
    if (f_ == nullptr) {
      std::perror(file.string().c_str());
      std::exit(1);
    }
  }
  ~Out() {
    flush();
    std::fclose(f_);
  }
  void add(const char* bytes, std::size_t n) {
    buffer_.append(bytes, n);
    written_ += n;
    if (buffer_.size() > (1u << 22)) flush();
  }
  void add(const std::string& s) { add(s.data(), s.size()); }
  template <typename T>
  void put(T value) {
    add(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void flush() {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), f_) != buffer_.size()) std::exit(1);
    buffer_.clear();
  }
  // Writes over bytes already written (the counts a header gives once they are known).
  template <typename T>
  void patch(long at, T value) {
    flush();
    std::fseek(f_, at, SEEK_SET);
    std::fwrite(&value, sizeof value, 1, f_);
    std::fseek(f_, 0, SEEK_END);
  }
  std::uint64_t written() const { return written_; }

 private:
  std::FILE* f_;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

// Decimal digits of v, written backwards from `end`; returns the first.
char* digits(char* end, std::uint64_t v, int at_least = 1) {
  int n = 0;
  do {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
    ++n;
  } while (v != 0 || n < at_least);
  return end;
}

void vcd(const std::filesystem::path& file, std::uint64_t size) {
  Out out(file);
  out.add(
      "$date today $end\n$version make_formats $end\n$timescale 1 ns $end\n"
      "$scope module bus $end\n$var wire 1 ! SCL $end\n$var wire 1 \" SDA $end\n$upscope $end\n"
      "$enddefinitions $end\n$dumpvars\n1!\n1\"\n$end\n");
  Traffic traffic;
  bool scl = true;
  bool sda = true;
  Traffic::Change c{};
  char line[64];
  while (out.written() < size) {
    c = traffic.next();
    char* end = line + sizeof line;
    char* p = end;
    if (c.sda != sda) {
      *--p = '\n';
      *--p = '"';
      *--p = c.sda ? '1' : '0';
    }
    if (c.scl != scl) {
      *--p = '\n';
      *--p = '!';
      *--p = c.scl ? '1' : '0';
    }
    *--p = '\n';
    p = digits(p, c.ns);
    *--p = '#';
    out.add(p, static_cast<std::size_t>(end - p));
    scl = c.scl;
    sda = c.sda;
  }
  out.add("#" + std::to_string(c.ns + 10000) + "\n");
}

void csv(const std::filesystem::path& file, std::uint64_t size) {
  Out out(file);
  out.add("Time [s],SCL,SDA\n");
  // Times start before the trigger, negative, as Logic 2 writes them.
  constexpr std::int64_t kTrigger = 1000000;  // ns
  out.add("-0.000990000,1,1\n");
  Traffic traffic;
  Traffic::Change c{};
  char line[64];
  while (out.written() < size) {
    c = traffic.next();
    char* end = line + sizeof line;
    char* p = end;
    *--p = '\n';
    *--p = c.sda ? '1' : '0';
    *--p = ',';
    *--p = c.scl ? '1' : '0';
    *--p = ',';
    const std::int64_t t = static_cast<std::int64_t>(c.ns) - kTrigger;
    const std::uint64_t a = static_cast<std::uint64_t>(t < 0 ? -t : t);
    p = digits(p, a % 1000000000, 9);
    *--p = '.';
    p = digits(p, a / 1000000000);
    if (t < 0) *--p = '-';
    out.add(p, static_cast<std::size_t>(end - p));
  }
}

void saleae_binary(const std::filesystem::path& folder, std::uint64_t size) {
  std::filesystem::create_directories(folder);
  Out scl(folder / "digital_0.bin");
  Out sda(folder / "digital_1.bin");
  constexpr long kCount = 8 + 4 + 4 + 8 + 4 + 8 + 8 + 8;  // where the transitions' count is
  constexpr long kEnd = kCount - 8;
  const double rate = 500e6;
  for (Out* o : {&scl, &sda}) {
    o->add("<SALEAE>", 8);
    o->put(std::int32_t{1});
    o->put(std::int32_t{0});
    o->put(std::uint64_t{1});  // one chunk
    o->put(std::uint32_t{1});  // starting high
    o->put(rate);
    o->put(0.0);  // begin
    o->put(0.0);  // end, patched
    o->put(std::uint64_t{0});  // transitions, patched
  }
  Traffic traffic;
  bool high_scl = true;
  bool high_sda = true;
  std::uint64_t scl_count = 0;
  std::uint64_t sda_count = 0;
  Traffic::Change c{};
  while (scl.written() + sda.written() < size) {
    c = traffic.next();
    const double t = static_cast<double>(c.ns) * 1e-9;
    if (c.scl != high_scl) {
      scl.put(t);
      ++scl_count;
    }
    if (c.sda != high_sda) {
      sda.put(t);
      ++sda_count;
    }
    high_scl = c.scl;
    high_sda = c.sda;
  }
  const double end = static_cast<double>(c.ns + 10000) * 1e-9;
  scl.patch(kEnd, end);
  scl.patch(kCount, scl_count);
  sda.patch(kEnd, end);
  sda.patch(kCount, sda_count);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_formats vcd|saleae-csv|saleae-bin PATH MIB\n");
    return 2;
  }
  const std::string format = argv[1];
  const std::uint64_t size = std::strtoull(argv[3], nullptr, 10) << 20;
  if (format == "vcd") {
    vcd(argv[2], size);
  } else if (format == "saleae-csv") {
    csv(argv[2], size);
  } else if (format == "saleae-bin") {
    saleae_binary(argv[2], size);
  } else {
    std::fprintf(stderr, "make_formats: no format %s\n", argv[1]);
    return 2;
  }
  return 0;
}
