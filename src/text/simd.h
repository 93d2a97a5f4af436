// Which vector instructions the block searches may use, and the lane
// arithmetic they share.
#pragma once

// Plain loops where a sanitizer watches every read (the path scan reads the
// rest of an aligned block past the terminator, which may be freed memory or
// another thread's), off x86, and without optimisation: the block kernels
// rely on flatten to inline their lane operations into the function that
// carries the instructions' target, and unoptimised code inlines nothing, so
// vector values would pass between functions of different targets.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
#define SIFTKIT_PLAIN_LOOPS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SIFTKIT_PLAIN_LOOPS 1
#endif
#endif
#if !defined(SIFTKIT_PLAIN_LOOPS) && (defined(__x86_64__) || defined(__i386__))
#define SIFTKIT_SSE2 1
#include <cstddef>
#include <immintrin.h>
#endif

#if defined(SIFTKIT_SSE2)
// The 32-bit build is compiled for CPUs without SSE2, and neither build
// assumes AVX2: functions with these carry the instructions themselves and
// run only once the CPU reports them.
#define SIFTKIT_SSE2_TARGET __attribute__((target("sse2")))
#define SIFTKIT_AVX2_TARGET __attribute__((target("avx2")))

namespace siftkit::simd {

// Internal to each file that uses them, so the cached answers are plain
// local reads.
static inline bool HaveSse2() {
#if defined(__x86_64__)
  return true;
#else
  static const bool have = __builtin_cpu_supports("sse2");
  return have;
#endif
}

static inline bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// Block searches are written once over the width of a block; these are the
// operations they use. Each kernel is instantiated inside a function
// that carries the instructions' target and inlines everything into itself
// (flatten), so no operation is left as a call.
struct Lanes8 {
  using Block = __m128i;
  static constexpr std::size_t kUnits = 8;
  static constexpr unsigned kAllBits = 0xFFFFu;
  SIFTKIT_SSE2_TARGET static Block Load(const char16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const Block*>(p));
  }
  SIFTKIT_SSE2_TARGET static Block LoadAligned(const char16_t* p) {
    return _mm_load_si128(reinterpret_cast<const Block*>(p));
  }
  SIFTKIT_SSE2_TARGET static Block Zero() { return _mm_setzero_si128(); }
  SIFTKIT_SSE2_TARGET static Block Set(char16_t c) { return _mm_set1_epi16(static_cast<short>(c)); }
  SIFTKIT_SSE2_TARGET static Block Or(Block a, Block b) { return _mm_or_si128(a, b); }
  SIFTKIT_SSE2_TARGET static Block And(Block a, Block b) { return _mm_and_si128(a, b); }
  SIFTKIT_SSE2_TARGET static Block Equal(Block a, Block b) { return _mm_cmpeq_epi16(a, b); }
  // Two bits per unit, as the byte masks come.
  SIFTKIT_SSE2_TARGET static unsigned Bits(Block a) { return unsigned(_mm_movemask_epi8(a)); }
};

struct Lanes16 {
  using Block = __m256i;
  static constexpr std::size_t kUnits = 16;
  static constexpr unsigned kAllBits = 0xFFFFFFFFu;
  SIFTKIT_AVX2_TARGET static Block Load(const char16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const Block*>(p));
  }
  SIFTKIT_AVX2_TARGET static Block LoadAligned(const char16_t* p) {
    return _mm256_load_si256(reinterpret_cast<const Block*>(p));
  }
  SIFTKIT_AVX2_TARGET static Block Zero() { return _mm256_setzero_si256(); }
  SIFTKIT_AVX2_TARGET static Block Set(char16_t c) { return _mm256_set1_epi16(static_cast<short>(c)); }
  SIFTKIT_AVX2_TARGET static Block Or(Block a, Block b) { return _mm256_or_si256(a, b); }
  SIFTKIT_AVX2_TARGET static Block And(Block a, Block b) { return _mm256_and_si256(a, b); }
  SIFTKIT_AVX2_TARGET static Block Equal(Block a, Block b) { return _mm256_cmpeq_epi16(a, b); }
  SIFTKIT_AVX2_TARGET static unsigned Bits(Block a) { return unsigned(_mm256_movemask_epi8(a)); }
};

// Lanes of 16-bit units in a byte mask from movemask, two bits per unit.
inline int HighestLane(unsigned bits) { return (31 - __builtin_clz(bits)) / 2; }
inline int LowestLane(unsigned bits) { return __builtin_ctz(bits) / 2; }

}  // namespace siftkit::simd
#endif
