// The key wait reads the console's own input, so it works with standard input redirected.
#include <windows.h>

#include "platform/key_wait.h"
#include "platform/windows/key_events.h"

namespace i2c::platform {
namespace {

// A special key yields two codes; the first ends a wait and the second is held back here, so
// that the next wait returns at once.
bool g_second_code_held = false;

}  // namespace

void wait_for_key() {
  if (g_second_code_held) {
    g_second_code_held = false;
    return;
  }
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return;  // no console: nobody can press a key
  DWORD saved_mode = 0;
  if (!GetConsoleMode(input, &saved_mode)) {
    CloseHandle(input);
    return;
  }
  // No echo, no line input, and Ctrl+C arrives as an ordinary key. Keys typed earlier are still
  // queued and end the wait at once.
  SetConsoleMode(input, 0);
  for (;;) {
    INPUT_RECORD record;
    DWORD read = 0;
    if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) break;
    const KeyOutcome outcome = classify_input(record);
    if (outcome == KeyOutcome::PassOver) continue;
    g_second_code_held = outcome == KeyOutcome::EndsWaitHoldsSecond;
    break;
  }
  SetConsoleMode(input, saved_mode);
  CloseHandle(input);
}

}  // namespace i2c::platform
