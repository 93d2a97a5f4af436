// The content plug-in interface as the plug-ins export it. Windows plug-ins
// use the stdcall convention, wide texts as wchar_t and 8-bit texts in the
// ANSI code page; POSIX plug-ins the default convention, char16_t UTF-16 and
// UTF-8. The entry points have C linkage and these names on both.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define SIFTKIT_PLUGIN_CALL __stdcall
using siftkit_plugin_char = wchar_t;
#else
#define SIFTKIT_PLUGIN_CALL
using siftkit_plugin_char = char16_t;
#endif

namespace siftkit {

// Handed to ContentSetDefaultParams; the layout is shared with the plug-ins.
struct DefaultParams {
  std::int32_t size;
  std::uint32_t version_low;
  std::uint32_t version_high;
  char ini_path[260];
};
static_assert(sizeof(DefaultParams) == 272);
static_assert(offsetof(DefaultParams, size) == 0);
static_assert(offsetof(DefaultParams, version_low) == 4);
static_assert(offsetof(DefaultParams, version_high) == 8);
static_assert(offsetof(DefaultParams, ini_path) == 12);

using ContentSetDefaultParamsFn = void(SIFTKIT_PLUGIN_CALL*)(DefaultParams* params);
using ContentGetSupportedFieldFn = std::int32_t(SIFTKIT_PLUGIN_CALL*)(std::int32_t field_index, char* field_name,
                                                                      char* units, std::int32_t max_length);
using ContentGetValueFn = std::int32_t(SIFTKIT_PLUGIN_CALL*)(char* file_name, std::int32_t field_index,
                                                             std::int32_t unit_index, void* value,
                                                             std::int32_t max_length, std::int32_t flags);
using ContentGetValueWFn = std::int32_t(SIFTKIT_PLUGIN_CALL*)(siftkit_plugin_char* file_name, std::int32_t field_index,
                                                              std::int32_t unit_index, void* value,
                                                              std::int32_t max_length, std::int32_t flags);
using ContentSendStateInformationFn = void(SIFTKIT_PLUGIN_CALL*)(std::int32_t state, char* path);
using ContentSendStateInformationWFn = void(SIFTKIT_PLUGIN_CALL*)(std::int32_t state, siftkit_plugin_char* path);
using ContentPluginUnloadingFn = void(SIFTKIT_PLUGIN_CALL*)();
using ContentGetDetectStringFn = void(SIFTKIT_PLUGIN_CALL*)(char* detect_string, std::int32_t max_length);

}  // namespace siftkit
