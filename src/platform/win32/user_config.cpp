// Windows file managers name their own settings file; our programs add none.
#include "platform/user_config.h"

namespace siftkit::platform {

std::u16string UserConfigDirectory(std::u16string_view, std::string& error) {
  error.clear();
  return {};
}

}  // namespace siftkit::platform
