// Telling of a filter given up: the log line at level 1 and, when our own
// host asked for it (platform/host_notices.h), its notice record.
#pragma once

#include <string_view>

namespace siftkit {

void TellFilterGivenUp(std::u16string_view message);

}  // namespace siftkit
