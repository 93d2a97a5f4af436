// The terminal on Windows.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "host.h"
#include "interactive_terminal.h"
#include "terminal.h"

namespace siftkit::host {

bool IsTerminal(int fd) { return ::_isatty(fd) != 0; }

// The console has no width function of its own: East Asian wide and
// fullwidth ranges take two cells, combining marks none, controls cannot be
// shown.
int CellWidth(char32_t cp) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kCombining[] = {
      {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
      {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
      {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
  };
  static constexpr Range kWide[] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
  };
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return -1;
  for (const Range& r : kCombining)
    if (cp >= r.first && cp <= r.last) return 0;
  for (const Range& r : kWide)
    if (cp >= r.first && cp <= r.last) return 2;
  return 1;
}

long ReadStandardInput(char* buffer, std::size_t n, std::string& why) {
  const int got = ::_read(0, buffer, unsigned(n > 1u << 30 ? 1u << 30 : n));
  if (got >= 0) return got;
  why = std::strerror(errno);
  return -1;
}

std::thread QuietThread(std::function<void()> body) { return std::thread(std::move(body)); }

namespace {

class ConsoleTerminal final : public Terminal {
 public:
  bool Open(std::string& why) override {
    why = "the interactive mode needs a POSIX terminal; give a FILTER to filter in batch mode";
    return false;
  }
  void Close() override {}
  int Rows() const override { return 0; }
  int Columns() const override { return 0; }
  void Draw(const Frame&) override {}
  Event Wait(int) override { return Happened(EventKind::timeout); }
  void Wake() override {}
  void Suspend() override {}
  void Invalidate() override {}
};

}  // namespace

std::unique_ptr<Terminal> SystemTerminal() { return std::make_unique<ConsoleTerminal>(); }

}  // namespace siftkit::host
