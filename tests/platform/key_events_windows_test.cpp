// Which console events end the key wait on Windows, fed as the console would deliver them.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows/key_events.h"

namespace i2c::platform {
namespace {

// A character of 0 stands for a key that produces no character, such as Shift or an arrow; the
// virtual key code is then what identifies it.
INPUT_RECORD key(WORD virtual_key, wchar_t character, bool down = true) {
  // Zeroing the record leaves the control key state at 0, so the Ctrl+C case below is marked only
  // by its character, 3, and not by a Ctrl flag.
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  r.Event.KeyEvent.uChar.UnicodeChar = character;
  return r;
}

// Only the type is set and the event's own data stays zero, so these cases rest on the type alone.
INPUT_RECORD other(WORD event_type) {
  INPUT_RECORD r{};
  r.EventType = event_type;
  return r;
}

TEST(KeyEvents, OnlyKeysGoingDownWithACodeEndTheWait) {
  struct Case {
    const char* name;
    INPUT_RECORD record;
    KeyOutcome outcome;
  };
  // Shift and F1 both arrive going down with character 0, yet expect different outcomes, so the
  // character alone cannot decide. The released letter and arrow repeat keys that end the wait
  // when pressed, with only the direction changed.
  const Case cases[] = {
      {"letter", key('A', L'a'), KeyOutcome::EndsWait},
      {"Enter", key(VK_RETURN, L'\r'), KeyOutcome::EndsWait},
      {"CtrlC", key('C', 3), KeyOutcome::EndsWait},
      {"letter released", key('A', L'a', false), KeyOutcome::PassOver},
      {"Shift", key(VK_SHIFT, 0), KeyOutcome::PassOver},
      {"Ctrl", key(VK_CONTROL, 0), KeyOutcome::PassOver},
      {"Alt", key(VK_MENU, 0), KeyOutcome::PassOver},
      {"Caps Lock", key(VK_CAPITAL, 0), KeyOutcome::PassOver},
      {"Num Lock", key(VK_NUMLOCK, 0), KeyOutcome::PassOver},
      {"Scroll Lock", key(VK_SCROLL, 0), KeyOutcome::PassOver},
      {"mouse", other(MOUSE_EVENT), KeyOutcome::PassOver},
      {"window size", other(WINDOW_BUFFER_SIZE_EVENT), KeyOutcome::PassOver},
      {"focus", other(FOCUS_EVENT), KeyOutcome::PassOver},
      {"F1", key(VK_F1, 0), KeyOutcome::EndsWaitHoldsSecond},
      {"F12", key(VK_F12, 0), KeyOutcome::EndsWaitHoldsSecond},
      {"arrow up", key(VK_UP, 0), KeyOutcome::EndsWaitHoldsSecond},
      {"Home", key(VK_HOME, 0), KeyOutcome::EndsWaitHoldsSecond},
      {"Delete", key(VK_DELETE, 0), KeyOutcome::EndsWaitHoldsSecond},
      {"arrow released", key(VK_UP, 0, false), KeyOutcome::PassOver},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_input(c.record), c.outcome) << c.name;
}

}  // namespace
}  // namespace i2c::platform
