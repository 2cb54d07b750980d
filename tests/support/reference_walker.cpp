/*
 * Compares each sample with the one before, lets a START or STOP override the state, then runs the
 * branch of that state. Finished addresses, bytes and acknowledge bits go to Log, which writes the
 * console and control file, while image bytes are written directly. State, shifted bits and phase
 * carry over from sample to sample.
 */
#include "support/reference_walker.h"

#include <cstring>

namespace i2c::testing {
namespace {

// StartSeen and StopSeen last only within the sample that sets them; the others wait for later
// samples.
enum { Idle, StartSeen, StopSeen, AckBit, AddressBits, DataBits };
enum { PhaseNone, AfterWriteAddress, ReadAfterWrite };

struct Log {
  const ReferenceOutputs& out;
  std::size_t sample = 0;
  int last_kind = 0;

  void event(int kind, const char* text) {
    if (out.offered != nullptr) {
      *out.offered += std::to_string(kind) + '@' + std::to_string(sample) + ' ';
    }
    // A kind equal to the last one is noted in `offered` but not printed, so of two STARTs in a
    // row one is shown. No event has kind 0, so the first is always printed.
    if (kind != last_kind) {
      char line[200];
      std::snprintf(line, sizeof line, "%s\n", text);
      std::fputs(line, out.console);
      for (const char* p = line; *p; ++p) {
        if (*p == '\n') std::fputc('\r', out.control_file);
        std::fputc(*p, out.control_file);
      }
    }
    last_kind = kind;
  }
};

}  // namespace

bool reference_walk(const unsigned char* words, std::size_t count, bool rom_synthesis,
                    const ReferenceOutputs& out) {
  Log log{out};
  bool prev_sda_high = true;
  bool prev_scl_high = true;
  int state = Idle;
  unsigned bit_count = 0;
  unsigned shift = 0;
  int phase = PhaseNone;
  char text[32];

  for (std::size_t i = 0; i < count; ++i) {
    // The low byte comes first: bytes 02 00 give word 2, SDA high and SCL low.
    const unsigned word = words[2 * i] | (words[2 * i + 1] << 8);
    const bool sda_high = (word & 2) != 0;
    const bool sda_changed = sda_high != prev_sda_high;
    prev_sda_high = sda_high;
    const bool scl_high = (word & 1) != 0;
    const bool scl_rose = scl_high && !prev_scl_high;
    prev_scl_high = scl_high;
    // The first sample only sets the previous levels, so a capture that begins with SDA low does
    // not begin with a START.
    if (i == 0) continue;
    log.sample = i;

    // This holds in any state, so a START or STOP in mid-byte drops the bits gathered. Only the
    // present SCL counts: SDA changing in the very sample where SCL rises is enough.
    if (scl_high && sda_changed) state = sda_high ? StopSeen : StartSeen;

    if (state == Idle) {
      // The phase is cleared only by a sample spent in Idle. A repeated START keeps it, and so
      // does a START in the sample right after a STOP.
      phase = PhaseNone;
    } else if (state == StartSeen) {
      log.event(1, "\nSTART");
      state = AddressBits;
      bit_count = 0;
      shift = 0;
    } else if (state == StopSeen) {
      log.event(2, "\nSTOP");
      state = Idle;
    } else if (state == AckBit) {
      if (scl_rose) {
        // Data bits follow a NACK just as they follow an ACK.
        state = DataBits;
        log.event(3, sda_high ? "NACK" : "ACK");
      }
    } else if (state == AddressBits) {
      if (scl_rose) {
        shift = shift * 2 + (sda_high ? 1 : 0);
        bit_count++;
      }
      if (bit_count == 8) {
        const bool read = (shift & 1) != 0;
        std::snprintf(text, sizeof text, "SlaveADR %02X %s", shift, read ? "RD" : "WR");
        if (read) {
          // A read with no write address before it stays in PhaseNone, and its bytes do not reach
          // the image. A further read keeps ReadAfterWrite.
          if (phase == AfterWriteAddress) phase = ReadAfterWrite;
        } else {
          phase = AfterWriteAddress;
        }
        log.event(4, text);
        state = AckBit;
        bit_count = 0;
        shift = 0;
      }
    } else if (state == DataBits) {
      if (scl_rose) {
        shift = shift * 2 + (sda_high ? 1 : 0);
        bit_count++;
      }
      if (bit_count == 8) {
        std::snprintf(text, sizeof text, "%02X", shift);
        log.event(5, text);
        if (rom_synthesis && phase == ReadAfterWrite) {
          const unsigned char byte = static_cast<unsigned char>(shift);
          if (std::fwrite(&byte, 1, 1, out.image_file) != 1) return false;
        }
        state = AckBit;
        bit_count = 0;
        shift = 0;
      }
    }
  }
  return true;
}

}  // namespace i2c::testing
