// Converts one input with one of the readers of i2c-capture, in-process, and prints the seconds
// it took: convert_format vcd|saleae-csv|saleae-bin INPUT OUTPUT RATE_HZ
// The lines are the channels named SCL and SDA, or digital_0.bin and digital_1.bin.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <exception>
#include "capture/capture_writer.h"
#include "capture/formats.h"
#include "capture/readers.h"
#include "io/output_file.h"

int main(int argc, char** argv) {
  using namespace i2c::capture;
  if (argc != 5) {
    std::fprintf(stderr, "usage: convert_format vcd|saleae-csv|saleae-bin INPUT OUTPUT RATE_HZ\n");
    return 2;
  }
  const Format* format = format_named(argv[1]);
  if (format == nullptr || format->format == InputFormat::Raw) {
    std::fprintf(stderr, "convert_format: no format %s\n", argv[1]);
    return 2;
  }
  ReadOptions options;
  options.samplerate = std::strtod(argv[4], nullptr);
  if (format->format == InputFormat::SaleaeBinary) {
    options.lines.scl = "0";
    options.lines.sda = "1";
  }
  try {
    const auto start = std::chrono::steady_clock::now();
    i2c::io::OutputFile file(argv[3]);
    CaptureWriter writer(file);
    read_named(format->read, argv[2], options, writer, {});
    writer.finish();
    file.commit();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f s, %llu samples\n", took.count(),
                static_cast<unsigned long long>(writer.samples()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
