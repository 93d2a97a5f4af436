// Stands in for the companion program in the conformance cases: records the
// arguments it was started with in companion.txt beside itself.
#include <string>

#include "platform/platform.h"

namespace platform = siftkit::platform;

int main(int argc, char** argv) {
  std::u16string dir = platform::ModulePath();
  while (!dir.empty() && dir.back() != u'\\' && dir.back() != u'/') dir.pop_back();
  std::string text;
  for (const std::u16string& arg : platform::CommandLineArguments(argc, argv))
    text += platform::Utf16ToUtf8(arg) + "\n";
  if (text.empty()) text = "(no arguments)\n";
  platform::WriteNewFile(dir + u"companion.txt", text);
  return 0;
}
