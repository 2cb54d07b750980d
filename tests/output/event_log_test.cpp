// The event log's repeat rule and the bytes it stores.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "output/event_log.h"
#include "support/temp_dir.h"

namespace i2c::testing {
namespace {

// The control file is opened as a text stream, as a run opens it.
struct LogFixture {
  TempDir dir;
  std::FILE* console_stream = std::tmpfile();
  std::FILE* control_stream = std::fopen((dir / "I2C_ctl.txt").string().c_str(), "w+");
  io::StreamWriter console{console_stream, io::StreamWriter::Passing::InBlocks};
  io::StreamWriter control{control_stream, io::StreamWriter::Passing::InBlocks};
  EventLog log{console, control};

  ~LogFixture() {
    std::fclose(console_stream);
    std::fclose(control_stream);
  }
  std::string console_bytes() {
    console.flush();
    return read_stream(console_stream);
  }
  std::string control_bytes() {
    control.flush();
    return read_file(dir / "I2C_ctl.txt");
  }
};

TEST(EventLog, RepeatedKindsGiveOneLine) {
  LogFixture f;
  f.log.log_event(EventKind::Start, EventText::start(), 0);  // the first event is always kept
  f.log.log_event(EventKind::Start, EventText::start(), 0);  // START before eight address bits
  f.log.log_event(EventKind::Address, EventText::address(0xa0), 0);
  f.log.log_event(EventKind::Acknowledge, EventText::nack(), 0);
  f.log.log_event(EventKind::Stop, EventText::stop(), 0);
  f.log.log_event(EventKind::Stop, EventText::stop(), 0);
  EXPECT_EQ(f.console_bytes(), "\nSTART\nSlaveADR A0 WR\nNACK\n\nSTOP\n");
  // The control file stores every line feed as CR LF and changes nothing else.
  EXPECT_EQ(f.control_bytes(), "\r\nSTART\r\nSlaveADR A0 WR\r\nNACK\r\n\r\nSTOP\r\n");
}

TEST(EventLog, EachLineReachesATerminalBeforeTheNextEvent) {
  std::FILE* terminal = std::tmpfile();
  std::FILE* control_stream = std::tmpfile();  // only the console is looked at here
  {
    io::StreamWriter console(terminal, io::StreamWriter::Passing::EachLine);
    io::StreamWriter control(control_stream, io::StreamWriter::Passing::InBlocks);
    EventLog log(console, control);
    log.log_event(EventKind::Data, EventText::data(0x5a), 0);
    EXPECT_EQ(read_stream(terminal), "5A\n");
    log.log_event(EventKind::Acknowledge, EventText::ack(), 0);
    EXPECT_EQ(read_stream(terminal), "5A\nACK\n");
  }
  std::fclose(terminal);
  std::fclose(control_stream);
}

}  // namespace
}  // namespace i2c::testing
