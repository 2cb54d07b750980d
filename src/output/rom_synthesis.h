// ROM synthesis: rebuilds a serial memory's content from the bytes it was read with after being
// addressed for writing (the random read of serial EEPROMs).
#pragma once

#include <cstdint>
#include <cstdio>

#include "decode/bus_types.h"
#include "io/stream_writer.h"

namespace i2c {

// Shows the banner, ending in a prompt with no line end; the caller then waits for a key.
void show_rom_banner(StreamWriter& console);

// Appends a data byte finished during a read after write to the image file. Returns true when the
// write did not deliver the byte, so the run must end.
bool rom_take_byte(std::uint8_t byte, TransferPhase phase, std::FILE* image_file);

}  // namespace i2c
