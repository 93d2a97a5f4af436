/*
 * Reports a given-up filter to the log and to a record in this process's memory, whose address the
 * host passes in an environment variable that is parsed on the first report that isn't silent.
 */
#include "config/given_up_notice.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "config/config_state.h"
#include "config/debug_log.h"
#include "platform/host_notices.h"
#include "platform/platform.h"

namespace siftkit {

namespace {

// "PID:ADDRESS" in hexadecimal; null unless PID is this process's.
HostNotices* NoticesOfThisProcess() {
  std::u16string value;
  if (!platform::GetEnvironment(kHostNoticesVariable, value)) return nullptr;
  std::uint64_t numbers[2] = {0, 0};
  std::size_t which = 0, digits = 0;
  for (const char16_t c : value) {
    if (c == u':' && which == 0 && digits != 0) {
      which = 1;
      digits = 0;
      continue;
    }
    int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
    // Sixteen digits fill 64 bits, so a seventeenth is refused before the shift drops the top
    // ones.
    if (d < 0 || ++digits > 16) return nullptr;
    numbers[which] = numbers[which] << 4 | std::uint64_t(d);
  }
  // An address means nothing in another process: a child that inherits the variable has a
  // different PID and gets null before the pointer is read.
  if (which != 1 || digits == 0 || numbers[0] != platform::ProcessId()) return nullptr;
  auto* notices = reinterpret_cast<HostNotices*>(std::uintptr_t(numbers[1]));
  return notices != nullptr && notices->tag == HostNotices::kTag ? notices : nullptr;
}

}  // namespace

void TellFilterGivenUp(std::u16string_view message) {
  if (Config().silent) return;
  if (LogEnabled(1)) LogWide(message);
  // Looked up once: the host sets the variable before it loads the library.
  static HostNotices* const notices = NoticesOfThisProcess();
  if (notices == nullptr) return;
  // A longer message is cut, keeping one unit for the terminator.
  const std::size_t n = std::min(message.size(), std::size(notices->message) - 1);
  std::copy_n(message.data(), n, notices->message);
  notices->message[n] = 0;
  ++notices->given_up;
}

}  // namespace siftkit
