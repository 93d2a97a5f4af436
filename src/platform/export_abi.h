// The exported interface as the host sees it. Windows hosts call plug-ins
// with the stdcall convention and wide strings; POSIX hosts use the default
// convention and zero-terminated UTF-16. Also used by our own hosts.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define SIFTKIT_CALL __stdcall
#define SIFTKIT_EXPORT
using siftkit_char = wchar_t;
#else
#define SIFTKIT_CALL
#define SIFTKIT_EXPORT __attribute__((visibility("default")))
using siftkit_char = char16_t;
#endif

// No exception leaves either (plugin/match_file.h says what a call answers
// that cannot finish).
extern "C" {
SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchFileW(const siftkit_char* filter, const siftkit_char* path) noexcept;
SIFTKIT_EXPORT std::int32_t SIFTKIT_CALL MatchGetSetOptions(std::int32_t flags) noexcept;
}

using MatchFileWFn = std::int32_t(SIFTKIT_CALL*)(const siftkit_char*, const siftkit_char*);
using MatchGetSetOptionsFn = std::int32_t(SIFTKIT_CALL*)(std::int32_t);
