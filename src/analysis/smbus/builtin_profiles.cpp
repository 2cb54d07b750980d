// The built-in profiles, from the published standards: PMBus Part II (the standard command
// set), Smart Battery Data 1.1 and the MLX90614 datasheet. A command that is read and written
// has its read type: a write-only transaction to it reads as the matching write type.
#include <initializer_list>

#include "analysis/smbus/smbus_profile.h"

namespace i2c::analysis::smbus {
namespace {

// A table row. The fields are filled by position, so a row may stop after its format and take the
// defaults, but one that sets a scale must give a unit first, even an empty one, as EMISSIVITY
// does. A code above 0xFF does not compile, since braces refuse to narrow a constant that does not
// fit.
struct Entry {
  std::uint8_t code;
  const char* name;
  Kind kind;
  ValueFormat format;
  const char* unit = "";
  double scale = 1;
  // In the row's unit, not in raw counts: -273.15 takes a temperature of 0.02 K a count to °C, so
  // 15095 is 301.9 K or 28.75 °C.
  double offset = 0;
};

using K = Kind;
using F = ValueFormat;

// Builds a profile from its rows. Codes without a row stay as Profile's own construction made
// them, and a code listed twice keeps the later row with no warning, so a table must hold a code
// once.
Profile make(const char* name, const char* source, bool pec, std::initializer_list<Entry> entries) {
  Profile p;
  p.name = name;
  p.source = source;
  p.pec = pec;
  for (const Entry& e : entries) {
    // Command takes its values by position in another order than Entry, with the unit last. Scale
    // and offset are both doubles, so swapping them would compile and give wrong values.
    p.commands[e.code] = Command{e.name, e.kind, e.format, false, e.scale, e.offset, e.unit};
  }
  return p;
}

// In PMBus a Linear11 word holds its own exponent, while a Linear16 word is a mantissa whose
// exponent comes from VOUT_MODE. That is why READ_VOUT differs in format from the rows around it,
// and why copying a neighbour's format would give wrong volts. Rows that send just the command
// byte have format None, as there is no data to read.
Profile pmbus() {
  return make("PMBus", "pmbus", false,
              {
                  {0x00, "PAGE", K::ReadByte, F::U8},
                  {0x01, "OPERATION", K::ReadByte, F::U8},
                  {0x02, "ON_OFF_CONFIG", K::ReadByte, F::U8},
                  {0x03, "CLEAR_FAULTS", K::SendByte, F::None},
                  {0x04, "PHASE", K::ReadByte, F::U8},
                  {0x10, "WRITE_PROTECT", K::ReadByte, F::U8},
                  {0x11, "STORE_DEFAULT_ALL", K::SendByte, F::None},
                  {0x12, "RESTORE_DEFAULT_ALL", K::SendByte, F::None},
                  {0x15, "STORE_USER_ALL", K::SendByte, F::None},
                  {0x16, "RESTORE_USER_ALL", K::SendByte, F::None},
                  {0x19, "CAPABILITY", K::ReadByte, F::U8},
                  {0x20, "VOUT_MODE", K::ReadByte, F::U8},
                  {0x21, "VOUT_COMMAND", K::ReadWord, F::Linear16, "V"},
                  {0x22, "VOUT_TRIM", K::ReadWord, F::Linear16, "V"},
                  {0x23, "VOUT_CAL_OFFSET", K::ReadWord, F::Linear16, "V"},
                  {0x24, "VOUT_MAX", K::ReadWord, F::Linear16, "V"},
                  {0x25, "VOUT_MARGIN_HIGH", K::ReadWord, F::Linear16, "V"},
                  {0x26, "VOUT_MARGIN_LOW", K::ReadWord, F::Linear16, "V"},
                  {0x2B, "VOUT_MIN", K::ReadWord, F::Linear16, "V"},
                  {0x40, "VOUT_OV_FAULT_LIMIT", K::ReadWord, F::Linear16, "V"},
                  {0x42, "VOUT_OV_WARN_LIMIT", K::ReadWord, F::Linear16, "V"},
                  {0x43, "VOUT_UV_WARN_LIMIT", K::ReadWord, F::Linear16, "V"},
                  {0x44, "VOUT_UV_FAULT_LIMIT", K::ReadWord, F::Linear16, "V"},
                  {0x78, "STATUS_BYTE", K::ReadByte, F::U8},
                  {0x79, "STATUS_WORD", K::ReadWord, F::U16},
                  {0x7A, "STATUS_VOUT", K::ReadByte, F::U8},
                  {0x7B, "STATUS_IOUT", K::ReadByte, F::U8},
                  {0x7C, "STATUS_INPUT", K::ReadByte, F::U8},
                  {0x7D, "STATUS_TEMPERATURE", K::ReadByte, F::U8},
                  {0x7E, "STATUS_CML", K::ReadByte, F::U8},
                  {0x7F, "STATUS_OTHER", K::ReadByte, F::U8},
                  {0x80, "STATUS_MFR_SPECIFIC", K::ReadByte, F::U8},
                  {0x81, "STATUS_FANS_1_2", K::ReadByte, F::U8},
                  {0x82, "STATUS_FANS_3_4", K::ReadByte, F::U8},
                  {0x88, "READ_VIN", K::ReadWord, F::Linear11, "V"},
                  {0x89, "READ_IIN", K::ReadWord, F::Linear11, "A"},
                  {0x8A, "READ_VCAP", K::ReadWord, F::Linear11, "V"},
                  {0x8B, "READ_VOUT", K::ReadWord, F::Linear16, "V"},
                  {0x8C, "READ_IOUT", K::ReadWord, F::Linear11, "A"},
                  {0x8D, "READ_TEMPERATURE_1", K::ReadWord, F::Linear11, "°C"},
                  {0x8E, "READ_TEMPERATURE_2", K::ReadWord, F::Linear11, "°C"},
                  {0x8F, "READ_TEMPERATURE_3", K::ReadWord, F::Linear11, "°C"},
                  {0x90, "READ_FAN_SPEED_1", K::ReadWord, F::Linear11, "RPM"},
                  {0x91, "READ_FAN_SPEED_2", K::ReadWord, F::Linear11, "RPM"},
                  {0x92, "READ_FAN_SPEED_3", K::ReadWord, F::Linear11, "RPM"},
                  {0x93, "READ_FAN_SPEED_4", K::ReadWord, F::Linear11, "RPM"},
                  {0x94, "READ_DUTY_CYCLE", K::ReadWord, F::Linear11, "%"},
                  {0x95, "READ_FREQUENCY", K::ReadWord, F::Linear11, "kHz"},
                  {0x96, "READ_POUT", K::ReadWord, F::Linear11, "W"},
                  {0x97, "READ_PIN", K::ReadWord, F::Linear11, "W"},
                  {0x98, "PMBUS_REVISION", K::ReadByte, F::U8},
                  {0x99, "MFR_ID", K::BlockRead, F::String},
                  {0x9A, "MFR_MODEL", K::BlockRead, F::String},
                  {0x9B, "MFR_REVISION", K::BlockRead, F::String},
                  {0x9C, "MFR_LOCATION", K::BlockRead, F::String},
                  {0x9D, "MFR_DATE", K::BlockRead, F::String},
                  {0x9E, "MFR_SERIAL", K::BlockRead, F::String},
              });
}

// Capacities in mAh and mA: the battery's units while BatteryMode's CAPACITY_MODE bit is clear,
// as it is by default (with it set they are 10 mWh and 10 mW).
Profile sbs() {
  // Quantities here are words, percentages and minutes included; the block reads begin at 0x20.
  // AtRate, Current and AverageCurrent can be negative and so are S16: 0xFF38 is -200 mA, where
  // U16 would give 65336. ManufacturerData stays raw bytes, since it need not be text.
  return make("Smart Battery", "sbs", false,
              {
                  {0x00, "ManufacturerAccess", K::ReadWord, F::U16},
                  {0x01, "RemainingCapacityAlarm", K::ReadWord, F::U16, "mAh"},
                  {0x02, "RemainingTimeAlarm", K::ReadWord, F::U16, "min"},
                  {0x03, "BatteryMode", K::ReadWord, F::U16},
                  {0x04, "AtRate", K::ReadWord, F::S16, "mA"},
                  {0x05, "AtRateTimeToFull", K::ReadWord, F::U16, "min"},
                  {0x06, "AtRateTimeToEmpty", K::ReadWord, F::U16, "min"},
                  {0x07, "AtRateOK", K::ReadWord, F::U16},
                  {0x08, "Temperature", K::ReadWord, F::U16, "K", 0.1},
                  {0x09, "Voltage", K::ReadWord, F::U16, "mV"},
                  {0x0A, "Current", K::ReadWord, F::S16, "mA"},
                  {0x0B, "AverageCurrent", K::ReadWord, F::S16, "mA"},
                  {0x0C, "MaxError", K::ReadWord, F::U16, "%"},
                  {0x0D, "RelativeStateOfCharge", K::ReadWord, F::U16, "%"},
                  {0x0E, "AbsoluteStateOfCharge", K::ReadWord, F::U16, "%"},
                  {0x0F, "RemainingCapacity", K::ReadWord, F::U16, "mAh"},
                  {0x10, "FullChargeCapacity", K::ReadWord, F::U16, "mAh"},
                  {0x11, "RunTimeToEmpty", K::ReadWord, F::U16, "min"},
                  {0x12, "AverageTimeToEmpty", K::ReadWord, F::U16, "min"},
                  {0x13, "AverageTimeToFull", K::ReadWord, F::U16, "min"},
                  {0x14, "ChargingCurrent", K::ReadWord, F::U16, "mA"},
                  {0x15, "ChargingVoltage", K::ReadWord, F::U16, "mV"},
                  {0x16, "BatteryStatus", K::ReadWord, F::U16},
                  {0x17, "CycleCount", K::ReadWord, F::U16},
                  {0x18, "DesignCapacity", K::ReadWord, F::U16, "mAh"},
                  {0x19, "DesignVoltage", K::ReadWord, F::U16, "mV"},
                  {0x1A, "SpecificationInfo", K::ReadWord, F::U16},
                  {0x1B, "ManufactureDate", K::ReadWord, F::U16},
                  {0x1C, "SerialNumber", K::ReadWord, F::U16},
                  {0x20, "ManufacturerName", K::BlockRead, F::String},
                  {0x21, "DeviceName", K::BlockRead, F::String},
                  {0x22, "DeviceChemistry", K::BlockRead, F::String},
                  {0x23, "ManufacturerData", K::BlockRead, F::Bytes},
              });
}

// RAM at commands 0x00-0x1F, EEPROM at 0x20-0x3F (a word each, read and written with a PEC).
Profile mlx90614() {
  // The one profile here made with its PEC flag true. The temperature rows share an offset but not
  // a scale: 0.02 a count for the RAM readings, 0.01 for the TO_MAX and TO_MIN limits. EMISSIVITY
  // is scaled so that the full word 0xFFFF gives 1.
  Profile p = make("MLX90614", "mlx90614", true,
                   {
                       {0x04, "RAW_IR_1", K::ReadWord, F::U16},
                       {0x05, "RAW_IR_2", K::ReadWord, F::U16},
                       {0x06, "TA", K::ReadWord, F::U16, "°C", 0.02, -273.15},
                       {0x07, "TOBJ1", K::ReadWord, F::U16, "°C", 0.02, -273.15},
                       {0x08, "TOBJ2", K::ReadWord, F::U16, "°C", 0.02, -273.15},
                       {0x20, "TO_MAX", K::ReadWord, F::U16, "°C", 0.01, -273.15},
                       {0x21, "TO_MIN", K::ReadWord, F::U16, "°C", 0.01, -273.15},
                       {0x22, "PWMCTRL", K::ReadWord, F::U16},
                       {0x23, "TA_RANGE", K::ReadWord, F::U16},
                       {0x24, "EMISSIVITY", K::ReadWord, F::U16, "", 1.0 / 65535},
                       {0x25, "CONFIG_1", K::ReadWord, F::U16},
                       {0x2E, "SMBUS_ADDRESS", K::ReadWord, F::U16},
                       {0x3C, "ID_1", K::ReadWord, F::U16},
                       {0x3D, "ID_2", K::ReadWord, F::U16},
                       {0x3E, "ID_3", K::ReadWord, F::U16},
                       {0x3F, "ID_4", K::ReadWord, F::U16},
                       {0xF0, "FLAGS", K::ReadWord, F::U16},
                       {0xFF, "SLEEP", K::SendByte, F::None},
                   });
  // The rest of the EEPROM is Melexis' own: named by its word address.
  static const char* const kOthers[] = {
      "EEPROM_06", "EEPROM_07", "EEPROM_08", "EEPROM_09", "EEPROM_0A", "EEPROM_0B", "EEPROM_0C",
      "EEPROM_0D", "EEPROM_0F", "EEPROM_10", "EEPROM_11", "EEPROM_12", "EEPROM_13", "EEPROM_14",
      "EEPROM_15", "EEPROM_16", "EEPROM_17", "EEPROM_18", "EEPROM_19", "EEPROM_1A", "EEPROM_1B"};
  // Together with the table these names cover 0x20 to 0x3F without overlap: the list leaves out
  // words 00 to 05, 0E and 1C to 1F, which have rows above. Adding one of those here would replace
  // its row.
  for (const char* name : kOthers) {
    // Skips the seven characters of "EEPROM_" and reads the rest as hex: "EEPROM_0A" gives 10,
    // stored at 0x2A. std::stoul throws when no hex digits follow, so a name must keep this shape.
    const auto word = static_cast<std::size_t>(std::stoul(name + 7, nullptr, 16));
    p.commands[0x20 + word] = Command{name, K::ReadWord, F::U16, false, 1, 0, ""};
  }
  return p;
}

}  // namespace

// The names builtin_profile accepts, in a fixed order. A new profile needs its name here, a branch
// there and, as the present three have, the same name as the source passed to make. The views
// point at literals, so they stay valid.
const std::vector<std::string_view>& builtin_profile_names() {
  static const std::vector<std::string_view> names = {"pmbus", "sbs", "mlx90614"};
  return names;
}

// Finds a profile by its short name, compared exactly, case included: "pmbus" is found, the
// display name "PMBus" is not. The caller owns nothing and must expect null for an unknown name.
const Profile* builtin_profile(std::string_view name) {
  // The first call builds all three profiles, whatever name it asks for, and later calls reuse
  // them. C++ lets one thread run the initialisation while others wait, and the addresses stay the
  // same, so returned pointers can be kept while the program runs.
  static const Profile kPmbus = pmbus();
  static const Profile kSbs = sbs();
  static const Profile kMlx = mlx90614();
  if (name == "pmbus") return &kPmbus;
  if (name == "sbs") return &kSbs;
  if (name == "mlx90614") return &kMlx;
  return nullptr;
}

}  // namespace i2c::analysis::smbus
