// Every call into a content plug-in: announced at level 3, and whatever
// escapes from it logged at level 1 and swallowed.
#pragma once

#include <string_view>

#include "config/debug_log.h"
#include "content/content_host.h"
#include "platform/platform.h"

namespace siftkit {

// False when the call raised.
template <class Call>
bool CallPlugin(const ContentPlugin& plugin, std::u16string_view function, Call&& call) {
  if (LogEnabled(3)) LogWide(PluginCallMessage(plugin.name, function));
  using Body = std::remove_reference_t<Call>;
  const bool completed =
      platform::GuardedCall([](void* body) { (*static_cast<Body*>(body))(); }, static_cast<void*>(&call));
  if (!completed && LogEnabled(1)) LogWide(PluginErrorMessage(plugin.name, function));
  return completed;
}

}  // namespace siftkit
