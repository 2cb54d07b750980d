#include "platform/windows/key_events.h"

namespace i2c::platform {
namespace {

// Keys without a character that still give a code: function keys, cursor and editing keys.
bool is_special_key(WORD key) {
  return (key >= VK_F1 && key <= VK_F12) || (key >= VK_PRIOR && key <= VK_DOWN) ||
         key == VK_INSERT || key == VK_DELETE;
}

}  // namespace

KeyOutcome classify_input(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return KeyOutcome::PassOver;
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  if (key.uChar.UnicodeChar != 0) return KeyOutcome::EndsWait;
  if (is_special_key(key.wVirtualKeyCode)) return KeyOutcome::EndsWaitHoldsSecond;
  return KeyOutcome::PassOver;
}

}  // namespace i2c::platform
