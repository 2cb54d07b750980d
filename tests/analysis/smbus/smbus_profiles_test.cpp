// The built-in profiles entry by entry against values worked out by hand from the standards,
// PMBus's linear16 across pages, and profiles read from TOML with their errors.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/smbus/smbus_harness.h"
#include "analysis/smbus/smbus_profile.h"
#include "io/file_error.h"
#include "support/smbus_traffic.h"
#include "support/temp_dir.h"

namespace i2c::analysis::smbus {
namespace {

using testing::CaptureBuilder;
using testing::smbus_transaction;
using Bytes = std::optional<std::vector<std::uint8_t>>;

// What one entry gives: its name, kind, value (NaN: none; for strings `text`) and unit.
struct Expected {
  unsigned code;
  const char* name;
  Kind kind;
  double value;
  const char* unit;
  // Left out for numbers and for entries without a value. When it is set, expect_entries compares
  // the text and doesn't look at `value`.
  const char* text = nullptr;
};

// NaN is unequal even to itself, so this marker has to be tested with std::isnan and not with ==.
constexpr double kNone = NAN;

// The device's answer to each entry's command: a word, a byte or a block, as the type asks.
void answer(CaptureBuilder& bus, unsigned address7, const Expected& e,
            const std::vector<std::uint8_t>& word, std::uint8_t byte) {
  // The kind picks the shape of the traffic: a send byte is the code alone with no read part, and
  // the reads handled here write the code and then read the answer.
  switch (e.kind) {
    case Kind::SendByte:
      smbus_transaction(bus, address7, Bytes{{static_cast<std::uint8_t>(e.code)}}, std::nullopt);
      return;
    case Kind::ReadByte:
      smbus_transaction(bus, address7, Bytes{{static_cast<std::uint8_t>(e.code)}}, Bytes{{byte}});
      return;
    case Kind::ReadWord:
      smbus_transaction(bus, address7, Bytes{{static_cast<std::uint8_t>(e.code)}}, word);
      return;
    case Kind::BlockRead:
      // The leading 4 is the block's byte count and not part of its data. 0x01 is not printable,
      // so the block also shows how text escapes such a byte.
      smbus_transaction(bus, address7, Bytes{{static_cast<std::uint8_t>(e.code)}},
                        Bytes{{4, 'A', 'C', 0x01, 'E'}});
      return;
    default:
      // FAIL leaves only this function. The entry then puts no transaction on the bus, and the
      // count check in expect_entries fails as well.
      FAIL() << "no answer for " << kind_name(e.kind);
  }
}

// Plays the writes in `before` and then one command for each entry on a single bus, reads it all
// with the built-in profile, and compares transaction i with entry i. The entries share one
// reader, so their order counts where a value depends on an earlier command, as linear16 does on
// VOUT_MODE.
void expect_entries(const char* profile, unsigned address7, const std::vector<Expected>& entries,
                    const std::vector<std::uint8_t>& word, std::uint8_t byte,
                    const std::vector<std::vector<std::uint8_t>>& before = {}) {
  CaptureBuilder bus;
  bus.idle();
  for (const auto& w : before) smbus_transaction(bus, address7, w, std::nullopt);
  for (const Expected& e : entries) answer(bus, address7, e, word, byte);
  SmbusSetup setup;
  setup.every = builtin_profile(profile);
  ASSERT_NE(setup.every, nullptr);
  std::vector<Seen> seen = transactions_of(bus, setup);
  // The loop below pairs transactions and entries by index, so a missing or extra transaction has
  // to stop the check here.
  ASSERT_EQ(seen.size(), before.size() + entries.size());
  // The `before` writes come first on the bus. With them dropped, seen[0] belongs to entries[0].
  seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(before.size()));
  std::size_t named = 0;
  // The profile's slots are indexed by command code and may be empty. Counting the filled ones
  // makes the test fail when the profile gains an entry that the list lacks.
  for (const auto& c : setup.every->commands) named += c ? std::size_t{1} : std::size_t{0};
  EXPECT_EQ(named, entries.size()) << "every entry of the profile is listed here";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Expected& e = entries[i];
    SCOPED_TRACE(e.name);
    // An empty command is unequal to any code, so a transaction read without a command fails here.
    EXPECT_EQ(seen[i].command, e.code);
    EXPECT_EQ(seen[i].name, e.name);
    EXPECT_EQ(kind_name(seen[i].kind), kind_name(e.kind));
    // The unit is checked on the profile's own entry, found by its code, and not on the
    // transaction.
    const Command& c = *setup.every->commands[e.code];
    EXPECT_EQ(c.unit, e.unit);
    // Text is tested first because string entries also carry kNone as their value. In the other
    // order they would be expected to give no value at all.
    if (e.text != nullptr) {
      ASSERT_EQ(seen[i].value.type, Value::Type::Text);
      EXPECT_EQ(seen[i].value.text, e.text);
    } else if (std::isnan(e.value)) {
      EXPECT_EQ(seen[i].value.type, Value::Type::None);
    } else {
      ASSERT_EQ(seen[i].value.type, Value::Type::Number);
      // Scales such as 0.1 and 0.02 have no exact binary form, so the product may miss the decimal
      // value by a rounding error.
      EXPECT_NEAR(seen[i].value.number, e.value, 1e-9);
    }
  }
}

// Words: linear11 0xD2A0 (N = -6, Y = 672) is 10.5; as linear16 under VOUT_MODE 0x17 (N = -9),
// 0xD2A0 = 53920 is 105.3125. Bytes: 0x17 = 23, so PAGE reads as 23 and VOUT_MODE as 0x17 there
// before the linear16 commands. Blocks: "AC\x01E".
TEST(BuiltinProfiles, PmbusEveryEntry) {
  // Linear11 keeps N in the top five bits and Y in the low eleven, both two's complement. In
  // 0xD2A0 the top bits 11010 are 26 - 32 = -6 and the rest is 672, so 672 / 64 = 10.5.
  const double l11 = 10.5;
  // The low five bits of 0x17 are 23, which as a signed five-bit number is 23 - 32 = -9. The word
  // is taken as unsigned: 53920 / 512 = 105.3125.
  const double l16 = 105.3125;
  const double b = 23;
  // STATUS_WORD is a set of flags, so the same word is expected back as the plain number 53920.
  const double w = 0xD2A0;
  // The doubled backslash makes this a literal backslash followed by x01, the escaped form of the
  // byte and not the byte itself.
  const char* s = "AC\\x01E";
  // Keep VOUT_MODE ahead of the linear16 commands when adding entries: a linear16 word has no
  // value until a mode has been seen for the current page. The PAGE read at the top selects page
  // 23, and nothing later changes it, so the one mode serves the whole list.
  const std::vector<Expected> entries = {
      {0x00, "PAGE", Kind::ReadByte, b, ""},
      {0x01, "OPERATION", Kind::ReadByte, b, ""},
      {0x02, "ON_OFF_CONFIG", Kind::ReadByte, b, ""},
      {0x03, "CLEAR_FAULTS", Kind::SendByte, kNone, ""},
      {0x04, "PHASE", Kind::ReadByte, b, ""},
      {0x10, "WRITE_PROTECT", Kind::ReadByte, b, ""},
      {0x11, "STORE_DEFAULT_ALL", Kind::SendByte, kNone, ""},
      {0x12, "RESTORE_DEFAULT_ALL", Kind::SendByte, kNone, ""},
      {0x15, "STORE_USER_ALL", Kind::SendByte, kNone, ""},
      {0x16, "RESTORE_USER_ALL", Kind::SendByte, kNone, ""},
      {0x19, "CAPABILITY", Kind::ReadByte, b, ""},
      {0x20, "VOUT_MODE", Kind::ReadByte, b, ""},
      {0x21, "VOUT_COMMAND", Kind::ReadWord, l16, "V"},
      {0x22, "VOUT_TRIM", Kind::ReadWord, l16, "V"},
      {0x23, "VOUT_CAL_OFFSET", Kind::ReadWord, l16, "V"},
      {0x24, "VOUT_MAX", Kind::ReadWord, l16, "V"},
      {0x25, "VOUT_MARGIN_HIGH", Kind::ReadWord, l16, "V"},
      {0x26, "VOUT_MARGIN_LOW", Kind::ReadWord, l16, "V"},
      {0x2B, "VOUT_MIN", Kind::ReadWord, l16, "V"},
      {0x40, "VOUT_OV_FAULT_LIMIT", Kind::ReadWord, l16, "V"},
      {0x42, "VOUT_OV_WARN_LIMIT", Kind::ReadWord, l16, "V"},
      {0x43, "VOUT_UV_WARN_LIMIT", Kind::ReadWord, l16, "V"},
      {0x44, "VOUT_UV_FAULT_LIMIT", Kind::ReadWord, l16, "V"},
      {0x78, "STATUS_BYTE", Kind::ReadByte, b, ""},
      {0x79, "STATUS_WORD", Kind::ReadWord, w, ""},
      {0x7A, "STATUS_VOUT", Kind::ReadByte, b, ""},
      {0x7B, "STATUS_IOUT", Kind::ReadByte, b, ""},
      {0x7C, "STATUS_INPUT", Kind::ReadByte, b, ""},
      {0x7D, "STATUS_TEMPERATURE", Kind::ReadByte, b, ""},
      {0x7E, "STATUS_CML", Kind::ReadByte, b, ""},
      {0x7F, "STATUS_OTHER", Kind::ReadByte, b, ""},
      {0x80, "STATUS_MFR_SPECIFIC", Kind::ReadByte, b, ""},
      {0x81, "STATUS_FANS_1_2", Kind::ReadByte, b, ""},
      {0x82, "STATUS_FANS_3_4", Kind::ReadByte, b, ""},
      {0x88, "READ_VIN", Kind::ReadWord, l11, "V"},
      {0x89, "READ_IIN", Kind::ReadWord, l11, "A"},
      {0x8A, "READ_VCAP", Kind::ReadWord, l11, "V"},
      {0x8B, "READ_VOUT", Kind::ReadWord, l16, "V"},
      {0x8C, "READ_IOUT", Kind::ReadWord, l11, "A"},
      {0x8D, "READ_TEMPERATURE_1", Kind::ReadWord, l11, "°C"},
      {0x8E, "READ_TEMPERATURE_2", Kind::ReadWord, l11, "°C"},
      {0x8F, "READ_TEMPERATURE_3", Kind::ReadWord, l11, "°C"},
      {0x90, "READ_FAN_SPEED_1", Kind::ReadWord, l11, "RPM"},
      {0x91, "READ_FAN_SPEED_2", Kind::ReadWord, l11, "RPM"},
      {0x92, "READ_FAN_SPEED_3", Kind::ReadWord, l11, "RPM"},
      {0x93, "READ_FAN_SPEED_4", Kind::ReadWord, l11, "RPM"},
      {0x94, "READ_DUTY_CYCLE", Kind::ReadWord, l11, "%"},
      {0x95, "READ_FREQUENCY", Kind::ReadWord, l11, "kHz"},
      {0x96, "READ_POUT", Kind::ReadWord, l11, "W"},
      {0x97, "READ_PIN", Kind::ReadWord, l11, "W"},
      {0x98, "PMBUS_REVISION", Kind::ReadByte, b, ""},
      {0x99, "MFR_ID", Kind::BlockRead, kNone, "", s},
      {0x9A, "MFR_MODEL", Kind::BlockRead, kNone, "", s},
      {0x9B, "MFR_REVISION", Kind::BlockRead, kNone, "", s},
      {0x9C, "MFR_LOCATION", Kind::BlockRead, kNone, "", s},
      {0x9D, "MFR_DATE", Kind::BlockRead, kNone, "", s},
      {0x9E, "MFR_SERIAL", Kind::BlockRead, kNone, "", s},
  };
  // SMBus sends the low byte of a word first, so 0xD2A0 is given as 0xA0, 0xD2.
  expect_entries("pmbus", 0x40, entries, {0xA0, 0xD2}, 0x17);
}

// Words: 0xFC18 is 64536 unsigned, -1000 signed. Temperature in 0.1 K: 6453.6 K.
TEST(BuiltinProfiles, SmartBatteryEveryEntry) {
  // The word has its top bit set, so an entry read with the wrong signedness is off by 65536 and
  // can't pass: 64536 - 65536 = -1000.
  const double u = 64536;
  const double s = -1000;
  // The block entries get the same four data bytes, but ManufacturerData is expected as hex pairs
  // and the three before it as escaped text. That tells the two block formats apart.
  const std::vector<Expected> entries = {
      {0x00, "ManufacturerAccess", Kind::ReadWord, u, ""},
      {0x01, "RemainingCapacityAlarm", Kind::ReadWord, u, "mAh"},
      {0x02, "RemainingTimeAlarm", Kind::ReadWord, u, "min"},
      {0x03, "BatteryMode", Kind::ReadWord, u, ""},
      {0x04, "AtRate", Kind::ReadWord, s, "mA"},
      {0x05, "AtRateTimeToFull", Kind::ReadWord, u, "min"},
      {0x06, "AtRateTimeToEmpty", Kind::ReadWord, u, "min"},
      {0x07, "AtRateOK", Kind::ReadWord, u, ""},
      {0x08, "Temperature", Kind::ReadWord, 6453.6, "K"},
      {0x09, "Voltage", Kind::ReadWord, u, "mV"},
      {0x0A, "Current", Kind::ReadWord, s, "mA"},
      {0x0B, "AverageCurrent", Kind::ReadWord, s, "mA"},
      {0x0C, "MaxError", Kind::ReadWord, u, "%"},
      {0x0D, "RelativeStateOfCharge", Kind::ReadWord, u, "%"},
      {0x0E, "AbsoluteStateOfCharge", Kind::ReadWord, u, "%"},
      {0x0F, "RemainingCapacity", Kind::ReadWord, u, "mAh"},
      {0x10, "FullChargeCapacity", Kind::ReadWord, u, "mAh"},
      {0x11, "RunTimeToEmpty", Kind::ReadWord, u, "min"},
      {0x12, "AverageTimeToEmpty", Kind::ReadWord, u, "min"},
      {0x13, "AverageTimeToFull", Kind::ReadWord, u, "min"},
      {0x14, "ChargingCurrent", Kind::ReadWord, u, "mA"},
      {0x15, "ChargingVoltage", Kind::ReadWord, u, "mV"},
      {0x16, "BatteryStatus", Kind::ReadWord, u, ""},
      {0x17, "CycleCount", Kind::ReadWord, u, ""},
      {0x18, "DesignCapacity", Kind::ReadWord, u, "mAh"},
      {0x19, "DesignVoltage", Kind::ReadWord, u, "mV"},
      {0x1A, "SpecificationInfo", Kind::ReadWord, u, ""},
      {0x1B, "ManufactureDate", Kind::ReadWord, u, ""},
      {0x1C, "SerialNumber", Kind::ReadWord, u, ""},
      {0x20, "ManufacturerName", Kind::BlockRead, kNone, "", "AC\\x01E"},
      {0x21, "DeviceName", Kind::BlockRead, kNone, "", "AC\\x01E"},
      {0x22, "DeviceChemistry", Kind::BlockRead, kNone, "", "AC\\x01E"},
      {0x23, "ManufacturerData", Kind::BlockRead, kNone, "", "41 43 01 45"},
  };
  // The word goes low byte first. No entry here is a read byte, so the final 0 is never sent.
  expect_entries("sbs", 0x0B, entries, {0x18, 0xFC}, 0);
}

// Word 0x3AD2 = 15058: 15058 * 0.02 - 273.15 = 28.01 °C; in 0.01 K, 150.58 - 273.15 = -122.57 °C;
// emissivity 15058 / 65535.
TEST(BuiltinProfiles, Mlx90614EveryEntry) {
  const double raw = 15058;
  // Not const, because the runs of plain EEPROM cells are appended below.
  std::vector<Expected> entries = {
      {0x04, "RAW_IR_1", Kind::ReadWord, raw, ""},
      {0x05, "RAW_IR_2", Kind::ReadWord, raw, ""},
      {0x06, "TA", Kind::ReadWord, 28.01, "°C"},
      {0x07, "TOBJ1", Kind::ReadWord, 28.01, "°C"},
      {0x08, "TOBJ2", Kind::ReadWord, 28.01, "°C"},
      {0x20, "TO_MAX", Kind::ReadWord, -122.57, "°C"},
      {0x21, "TO_MIN", Kind::ReadWord, -122.57, "°C"},
      {0x22, "PWMCTRL", Kind::ReadWord, raw, ""},
      {0x23, "TA_RANGE", Kind::ReadWord, raw, ""},
      {0x24, "EMISSIVITY", Kind::ReadWord, 15058.0 / 65535, ""},
      {0x25, "CONFIG_1", Kind::ReadWord, raw, ""},
  };
  // The number in these names is the cell's own address, 0x20 less than the command code: command
  // 0x26 reads EEPROM_06.
  const char* const others[] = {"EEPROM_06", "EEPROM_07", "EEPROM_08", "EEPROM_09",
                                "EEPROM_0A", "EEPROM_0B", "EEPROM_0C", "EEPROM_0D"};
  // Covers the codes 0x26 to 0x2D.
  for (unsigned i = 0; i < 8; ++i)
    entries.push_back({0x26 + i, others[i], Kind::ReadWord, raw, ""});
  // Stands where EEPROM_0E would be, which is why the cell names come in two lists.
  entries.push_back({0x2E, "SMBUS_ADDRESS", Kind::ReadWord, raw, ""});
  const char* const more[] = {"EEPROM_0F", "EEPROM_10", "EEPROM_11", "EEPROM_12", "EEPROM_13",
                              "EEPROM_14", "EEPROM_15", "EEPROM_16", "EEPROM_17", "EEPROM_18",
                              "EEPROM_19", "EEPROM_1A", "EEPROM_1B"};
  // Covers the codes 0x2F to 0x3B, ending just before ID_1 at 0x3C.
  for (unsigned i = 0; i < 13; ++i) entries.push_back({0x2F + i, more[i], Kind::ReadWord, raw, ""});
  entries.push_back({0x3C, "ID_1", Kind::ReadWord, raw, ""});
  entries.push_back({0x3D, "ID_2", Kind::ReadWord, raw, ""});
  entries.push_back({0x3E, "ID_3", Kind::ReadWord, raw, ""});
  entries.push_back({0x3F, "ID_4", Kind::ReadWord, raw, ""});
  entries.push_back({0xF0, "FLAGS", Kind::ReadWord, raw, ""});
  entries.push_back({0xFF, "SLEEP", Kind::SendByte, kNone, ""});
  // The words are sent without a PEC although the profile asks for one. Their values are still
  // expected, since the entry's type already fixes the length at two bytes.
  expect_entries("mlx90614", 0x5A, entries, {0xD2, 0x3A}, 0);
}

TEST(BuiltinProfiles, Mlx90614AlwaysSendsAPec) {
  // With the PEC of the datasheet's example, and without any (the PEC then missing is no PEC:
  // the type gives the length).
  CaptureBuilder bus;
  bus.idle();
  // The word 0x3AD2 low byte first, then its PEC. The checksum also covers the address bytes and
  // the command, so 0x30 is right only for this address and this command.
  smbus_transaction(bus, 0x5A, Bytes{{0x07}}, Bytes{{0xD2, 0x3A, 0x30}});
  // The same read with one bit of the PEC changed, so only the PEC's verdict may differ.
  smbus_transaction(bus, 0x5A, Bytes{{0x07}}, Bytes{{0xD2, 0x3A, 0x31}});
  // EEPROM written: write word, its PEC found because the profile says so (0x5A 0x24 ...).
  smbus_transaction(bus, 0x5A, Bytes{{0x24, 0xFF, 0xFF}}, std::nullopt, {true, true});
  // A command the profile does not name: pec = true makes its last byte a PEC.
  smbus_transaction(bus, 0x5A, Bytes{{0x0E}}, Bytes{{0x12, 0x34, 0x00}});
  SmbusSetup setup;
  // Set for this one address, where `every` would apply the profile to the whole bus.
  setup.devices[0x5A] = builtin_profile("mlx90614");
  const std::vector<Seen> seen = transactions_of(bus, setup);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].pec, Pec::Ok);
  // The PEC is left out of the value: 15058 * 0.02 - 273.15.
  EXPECT_NEAR(seen[0].value.number, 28.01, 1e-9);
  EXPECT_EQ(seen[1].pec, Pec::Bad);
  EXPECT_EQ(seen[2].kind, Kind::WriteWord);
  EXPECT_EQ(seen[2].name, "EMISSIVITY");
  EXPECT_EQ(seen[2].pec, Pec::Ok);
  // 0xFFFF is full scale: 65535 / 65535.
  EXPECT_NEAR(seen[2].value.number, 1.0, 1e-12);
  // Three bytes were read. With the last one taken as a PEC, two remain, which makes a read word;
  // 0x00 is not the checksum of this transaction.
  EXPECT_EQ(seen[3].kind, Kind::ReadWord);
  EXPECT_EQ(seen[3].pec, Pec::Bad);
}

// Follows the reader's state from one transaction to the next: the current page, and the VOUT_MODE
// seen for a page. The order of the traffic is the test, and the indices into `seen` below are
// positions in it.
TEST(BuiltinProfiles, PmbusLinear16ByPage) {
  // Page 0 with VOUT_MODE 0x17 (N = -9), page 1 with 0x14 (N = -12): READ_VOUT 0x0C00 = 3072 is
  // 6 V on page 0 and 0.75 V on page 1; before any VOUT_MODE, and in another mode than linear
  // (0x40, VID), no value.
  const std::vector<std::uint8_t> vout = {0x00, 0x0C};
  CaptureBuilder bus;
  bus.idle();
  smbus_transaction(bus, 0x40, Bytes{{0x8B}}, vout);                // no VOUT_MODE yet
  smbus_transaction(bus, 0x40, Bytes{{0x00, 0x00}}, std::nullopt);  // PAGE 0
  smbus_transaction(bus, 0x40, Bytes{{0x20, 0x17}}, std::nullopt);  // VOUT_MODE written
  smbus_transaction(bus, 0x40, Bytes{{0x00, 0x01}}, std::nullopt);  // PAGE 1
  // Reading VOUT_MODE counts as much as writing it. The low five bits of 0x14 are 20, and 20 - 32
  // = -12.
  smbus_transaction(bus, 0x40, Bytes{{0x20}}, Bytes{{0x14}});       // VOUT_MODE read
  // Page 1 is current, so its own exponent applies and not the -9 written for page 0: 3072 / 4096
  // = 0.75.
  smbus_transaction(bus, 0x40, Bytes{{0x8B}}, vout);
  // A page read back also becomes the current page. Without that, the next READ_VOUT would still
  // use page 1's exponent and give 0.75.
  smbus_transaction(bus, 0x40, Bytes{{0x00}}, Bytes{{0x00}});  // PAGE read back: 0
  // Page 0's exponent was kept while page 1 was current: 3072 / 512 = 6.
  smbus_transaction(bus, 0x40, Bytes{{0x8B}}, vout);
  // Modes belong to an address, so what 0x40 sent gives 0x41 no exponent.
  smbus_transaction(bus, 0x41, Bytes{{0x8B}}, vout);  // another device: its own modes
  // Page 0 is still current here, and this mode replaces its 0x17. The old exponent must not
  // linger, or the last read would give 6 V again.
  smbus_transaction(bus, 0x40, Bytes{{0x20, 0x40}}, std::nullopt);
  smbus_transaction(bus, 0x40, Bytes{{0x8B}}, vout);
  SmbusSetup setup;
  setup.every = builtin_profile("pmbus");
  const std::vector<Seen> seen = transactions_of(bus, setup);
  ASSERT_EQ(seen.size(), 11u);
  EXPECT_EQ(seen[0].value.type, Value::Type::None);
  EXPECT_EQ(seen[1].name, "PAGE");
  EXPECT_EQ(seen[1].kind, Kind::WriteByte);
  EXPECT_EQ(seen[4].kind, Kind::ReadByte);
  // Exact comparison holds, since dividing by a power of two loses nothing in a double.
  EXPECT_EQ(seen[5].value.number, 0.75);
  EXPECT_EQ(seen[7].value.number, 6.0);
  EXPECT_EQ(seen[8].value.type, Value::Type::None);
  EXPECT_EQ(seen[10].value.type, Value::Type::None);
}

TEST(BuiltinProfiles, Linear11Signs) {
  // 0xE7FF: N = -4, Y = -1: -0.0625. 0x0BFF: N = 1, Y = 1023: 2046. 0x8000: N = -16, Y = 0.
  const std::pair<std::vector<std::uint8_t>, double> words[] = {
      {{0xFF, 0xE7}, -0.0625}, {{0xFF, 0x0B}, 2046}, {{0x00, 0x80}, 0}};
  CaptureBuilder bus;
  bus.idle();
  // 0x8D is a linear11 command and carries its exponent in the word, so no VOUT_MODE has to come
  // first.
  for (const auto& w : words) smbus_transaction(bus, 0x40, Bytes{{0x8D}}, w.first);
  SmbusSetup setup;
  setup.every = builtin_profile("pmbus");
  const std::vector<Seen> seen = transactions_of(bus, setup);
  ASSERT_EQ(seen.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(seen[i].value.number, words[i].second);
}

TEST(UserProfile, BigEndianWordAndAPec) {
  testing::TempDir dir;
  // The scale is 1/128, which a double holds exactly, so the values below can be compared with ==.
  // The second command leaves out byte order, scale and offset and so shows what holds without
  // them: low byte first and the number as it stands.
  testing::write_file(dir / "sensor.toml", R"(name = "Example sensor"
pec = true
[[command]]
code = 0x00
name = "TEMPERATURE"
type = "read word"
format = "s16"
byte_order = "big"
scale = 0.0078125
offset = 0
unit = "°C"

[[command]]
code = 0x01
name = "CONFIG"
type = "write word"
format = "u16"
)");
  // The setup below keeps a pointer to this profile, so it has to live until the transactions have
  // been read.
  const Profile profile = read_profile(dir / "sensor.toml");
  EXPECT_EQ(profile.name, "Example sensor");
  EXPECT_TRUE(profile.pec);
  CaptureBuilder bus;
  bus.idle();
  // 0x1980 = 6528: 51 °C; 0xFF80 = -128: -1 °C; CONFIG little-endian 0x1234 = 4660.
  smbus_transaction(bus, 0x48, Bytes{{0x00}}, Bytes{{0x19, 0x80}}, {true, true});
  // {true, false} puts a wrong PEC on the bus, where {true, true} puts the right one.
  smbus_transaction(bus, 0x48, Bytes{{0x00}}, Bytes{{0xFF, 0x80}}, {true, false});
  // Three bytes are just what a write word needs, the code and two data bytes. The last one is
  // therefore data even under `pec = true`.
  smbus_transaction(bus, 0x48, Bytes{{0x01, 0x34, 0x12}}, std::nullopt);
  SmbusSetup setup;
  setup.devices[0x48] = &profile;
  const std::vector<Seen> seen = transactions_of(bus, setup);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].value.number, 51.0);
  EXPECT_EQ(seen[0].pec, Pec::Ok);
  // A bad PEC is reported beside the value and doesn't take the value away: -128 / 128.
  EXPECT_EQ(seen[1].value.number, -1.0);
  EXPECT_EQ(seen[1].pec, Pec::Bad);
  EXPECT_EQ(seen[2].value.number, 4660.0);
  // A PEC that was not sent is None, not Bad.
  EXPECT_EQ(seen[2].pec, Pec::None);
}

TEST(UserProfile, AValueBeyondADoubleIsNone) {
  Profile profile;
  // Built in code rather than read from a file. The scale of 1e308 is close to the largest double,
  // about 1.8e308, so a raw value of 2 would already overflow.
  profile.commands[0x10] = Command{"HUGE", Kind::ReadWord, ValueFormat::U16, false, 1e308, 0, "V"};
  CaptureBuilder bus;
  bus.idle();
  smbus_transaction(bus, 0x48, Bytes{{0x10}}, Bytes{{0xFF, 0xFF}});
  smbus_transaction(bus, 0x48, Bytes{{0x10}}, Bytes{{0x01, 0x00}});
  SmbusSetup setup;
  setup.every = &profile;
  const std::vector<Seen> seen = transactions_of(bus, setup);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].value.type, Value::Type::None);  // 65535e308 is no double
  // A raw value of 1 stays in range under the same scale, so it is the product that decides and
  // not the scale alone.
  EXPECT_EQ(seen[1].value.number, 1e308);
}

// Each case writes one faulty profile and checks which file, which line and which problem the
// error names.
TEST(UserProfile, ErrorsNameTheLine) {
  // `place` is compared whole, while `says` need only occur somewhere in the message.
  struct Case {
    const char* name;
    const char* toml;
    const char* place;
    const char* says;
  };
  const Case cases[] = {
      {"TomlSyntax", "name = \"x\"\n[[command]\ncode = 1\n", "line 2", ""},
      {"NoCode", "name = \"x\"\n\n[[command]]\nname = \"A\"\ntype = \"read byte\"\n", "line 3",
       "without code"},
      {"NoName", "[[command]]\ncode = 1\ntype = \"read byte\"\n", "line 1", "without name"},
      {"NoType", "[[command]]\ncode = 1\nname = \"A\"\n", "line 1", "without type"},
      {"UnknownType", "[[command]]\ncode = 1\nname = \"A\"\ntype = \"read dword\"\n", "line 4",
       "unknown type \"read dword\""},
      {"UnknownFormat",
       "[[command]]\ncode = 1\nname = \"A\"\ntype = \"read word\"\nformat = \"f32\"\n", "line 5",
       "unknown format \"f32\""},
      {"CodeBeyondAByte", "[[command]]\ncode = 0x100\nname = \"A\"\ntype = \"read byte\"\n",
       "line 2", "beyond 0xFF"},
      {"UnknownKey", "[[command]]\ncode = 1\nname = \"A\"\ntype = \"read byte\"\nunits = \"V\"\n",
       "line 5", "unknown key \"units\""},
      {"ControlCharacterInAName", "[[command]]\ncode = 1\nname = \"A\\nB\"\ntype = \"read byte\"\n",
       "line 3", "name holds a control character"},
      {"CodeTwice",
       "[[command]]\ncode = 1\nname = \"A\"\ntype = \"read byte\"\n[[command]]\ncode = 1\nname = "
       "\"B\"\ntype = \"read byte\"\n",
       "line 5", "given twice"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is named after its case, so a mix-up between cases would show in the file name
    // checked below.
    const auto file = dir / (std::string(c.name) + ".toml");
    testing::write_file(file, c.toml);
    try {
      read_profile(file);
      // Reached only when read_profile accepts the faulty file. The failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << "read without error";
    } catch (const io::FileError& e) {
      // The error carries the full path that was passed in, not just the file's name.
      EXPECT_EQ(e.file(), file.string());
      EXPECT_EQ(e.place(), c.place);
      EXPECT_NE(e.problem().find(c.says), std::string::npos) << e.problem();
    }
  }
}

}  // namespace
}  // namespace i2c::analysis::smbus
