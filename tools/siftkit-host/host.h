// What the parts of siftkit-host share: the loaded library, the options, the
// output and the reading of entries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export_abi.h"
#include "platform/host_notices.h"
#include "platform/platform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace siftkit::host {

struct Plugin {
  MatchFileWFn match_file = nullptr;
  MatchGetSetOptionsFn options = nullptr;
  // Where the library tells of filters given up (platform/host_notices.h);
  // written inside MatchFileW, so read it on the thread that makes the calls.
  const HostNotices* notices = nullptr;

  // The log line of a give-up the library told of since seen was taken, or
  // null; takes it. seen starts at 0.
  const char16_t* NewGiveUp(std::uint32_t& seen) const {
    if (notices == nullptr || notices->given_up == seen) return nullptr;
    seen = notices->given_up;
    return notices->message;
  }

  // path: zero-terminated.
  bool Matches(const std::u16string& filter, const char16_t* path) const {
    return match_file(reinterpret_cast<const siftkit_char*>(filter.c_str()),
                      reinterpret_cast<const siftkit_char*>(path)) != 0;
  }
  bool Matches(const std::u16string& filter, const std::u16string& path) const { return Matches(filter, path.c_str()); }
};

struct Options {
  std::u16string library;
  bool from_stdin = false;
  bool interactive = false;
  bool print0 = false;  // NUL after each output entry instead of a line feed
  bool read0 = false;   // NUL-separated input
  bool multi = false;
  bool select_1 = false;
  bool exit_0 = false;
  bool plugins = false;  // --plugins: the content plug-in report
  std::u16string query;
  std::u16string prompt = u"> ";
  std::u16string header;     // lines above the list
  bool print_query = false;  // the filter as the first line out
  std::u16string history;    // the history file; empty: the default one
  bool no_history = false;
  std::u16string expect;             // keys (a list for ParseKeyList) that also accept; the key is printed first
  std::vector<std::u16string> bind;  // each --bind's KEY:ACTION list, in order (ParseBindings)
  bool no_mouse = false;             // the terminal keeps the mouse
  std::u16string threads;            // --threads as given; empty: SIFTKIT_THREADS or the cores
  std::u16string filter;
  std::u16string dir = u".";
};

// The host's own standard output and standard error. Once the mode is
// settled, main moves them to descriptors of their own and points 1 and 2 at
// the null device (platform::SetStandardStreamsAside), so that what the
// library's content plug-ins write there never reaches the host's output.
struct HostStreams {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};
HostStreams& Streams();

// The one-line message on the host's standard error; answers the exit status 2.
int Fail(const std::string& message);

// Standard output through one large buffer, written in blocks. A write that
// fails ends the program: quietly when the reader has gone (EPIPE), else with
// a message and status 2.
class Output {
 public:
  explicit Output(bool nul) : end_(nul ? '\0' : '\n'), buffer_(new char[kBlock]) {}
  void Entry(std::string_view bytes) {
    if (size_ - used_ <= bytes.size()) Spill(bytes.size() + 1);
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    buffer_[used_++] = end_;
  }
  void Flush();
  ~Output() { Flush(); }

 private:
  static constexpr std::size_t kBlock = 1 << 18;
  // Flushes, and makes room for an entry of n bytes longer than the block.
  void Spill(std::size_t n);
  char end_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = kBlock, used_ = 0;
};

// Calls record(bytes) for each record read, cut at line feeds (a CR before
// one dropped unless keep_cr) or, with nul, at NULs; a last record without an end counts
// too. read(buffer, n) reads up to n bytes: the count, 0 at the end, -1 on
// failure. False when reading failed. A template: record runs for every
// line of the input.
template <class Read, class Record>
bool ReadRecords(Read&& read, bool nul, Record&& record, bool keep_cr = false) {
  const char end = nul ? '\0' : '\n';
  const bool drop_cr = !nul && !keep_cr;
  std::vector<char> chunk(1 << 20);
  std::string pending;  // a record cut by the end of a chunk
  auto handle = [&](std::string_view text) {
    if (drop_cr && !text.empty() && text.back() == '\r') text.remove_suffix(1);
    record(text);
  };
  for (;;) {
    const long got = read(chunk.data(), chunk.size());
    if (got < 0) return false;
    if (got == 0) break;
    std::string_view data(chunk.data(), std::size_t(got));
    while (!data.empty()) {
      const std::size_t at = data.find(end);
      if (at == std::string_view::npos) {
        pending.append(data);
        break;
      }
      if (pending.empty()) {
        handle(data.substr(0, at));
      } else {
        pending.append(data.substr(0, at));
        handle(pending);
        pending.clear();
      }
      data.remove_prefix(at + 1);
    }
  }
  if (!pending.empty()) handle(pending);
  return true;
}

#if defined(__SSE2__)
// The bytes of a block that end the ASCII run: the end byte, or a top bit (a
// byte that starts or continues a sequence), as a bit mask.
inline unsigned AsciiStops(__m128i bytes, __m128i end) {
  return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, end), bytes)));
}

// Widens the ASCII bytes of the record at b into u, 32 a step, reading no
// further than limit; stops at the record's end (ended set) or at a byte that
// is not ASCII, and answers the bytes taken. Units past that are scratch.
inline std::size_t WidenAsciiRecord(const char* b, const char* limit, char end, char16_t* u, bool& ended) {
  const __m128i wanted = _mm_set1_epi8(end), zero = _mm_setzero_si128();
  auto widen = [&](__m128i bytes, std::size_t at) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + at), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + at + 8), _mm_unpackhi_epi8(bytes, zero));
  };
  auto stopped = [&](std::size_t i) {
    ended = b[i] == end;
    return i;
  };
  const std::size_t room = std::size_t(limit - b);
  std::size_t i = 0;
  for (; room - i >= 32; i += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 16));
    widen(low, i);
    widen(high, i + 16);
    if (const unsigned stops = AsciiStops(low, wanted) | AsciiStops(high, wanted) << 16)
      return stopped(i + std::size_t(__builtin_ctz(stops)));
  }
  if (room - i >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    widen(bytes, i);
    if (const unsigned stops = AsciiStops(bytes, wanted)) return stopped(i + std::size_t(__builtin_ctz(stops)));
    i += 16;
  }
  ended = false;
  return i;
}
#endif

// ReadRecords for names: record(bytes, units) with the record's bytes and
// its units (platform::BytesToName), zero-terminated. The input is read in
// blocks; each record is found and decoded in one pass into one buffer of
// units, its ASCII bytes 32 a step, the rest from the first byte that is not
// ASCII through BytesToName. The record cut by the block's end moves to the
// front and is read on with the next block, so a sequence is never cut; a
// record longer than the block grows it.
template <class Read, class Record>
bool ReadNames(Read&& read, bool nul, Record&& record, bool keep_cr = false) {
  const char end = nul ? '\0' : '\n';
  const bool drop_cr = !nul && !keep_cr;
  // Not zero-filled: every unit and byte is written before it is read.
  std::size_t size = 1 << 20;
  std::unique_ptr<char[]> block(new char[size]);
  std::unique_ptr<char16_t[]> units(new char16_t[size + 1]);
  std::size_t held = 0;  // the start of a record cut by the end of the block
  for (bool last = false; !last;) {
    if (held == size) {
      std::unique_ptr<char[]> larger(new char[size * 2]);
      std::memcpy(larger.get(), block.get(), held);
      block = std::move(larger);
      size *= 2;
      units.reset(new char16_t[size + 1]);
    }
    const long got = read(block.get() + held, size - held);
    if (got < 0) return false;
    const std::size_t have = held + std::size_t(got);
    last = got == 0;
    // Whole records: up to the last end, or at the end of the input all.
    std::size_t whole = have;
    if (!last) {
      while (whole > held && block[whole - 1] != end) --whole;
      if (whole == held) whole = 0;
    }
    const char* b = block.get();
    const char* const b_end = b + whole;
    char16_t* const u = units.get();
    while (b < b_end) {
      bool ended = false;
      std::size_t length = 0, count = 0;
#if defined(__SSE2__)
      length = count = WidenAsciiRecord(b, b_end, end, u, ended);
#endif
      if (!ended) {
        const void* at = std::memchr(b + length, end, std::size_t(b_end - b) - length);
        const std::size_t rest = std::size_t((at != nullptr ? static_cast<const char*>(at) : b_end) - b) - length;
        count += platform::BytesToName(std::string_view(b + length, rest), u + count);
        length += rest;
      }
      std::size_t name = length;
      if (drop_cr && name > 0 && b[name - 1] == '\r') {
        --name;
        --count;
      }
      u[count] = 0;
      record(std::string_view(b, name), static_cast<const char16_t*>(u));
      b += length + 1;
    }
    held = have - whole;
    std::memmove(block.get(), block.get() + whole, held);
  }
  return true;
}

// The entries of a directory as the batch mode lists them: ".." first, then
// the names in order. Each gets its full path for the library.
struct Listing {
  std::vector<std::u16string> names;
  std::vector<std::u16string> paths;
};
bool ListEntries(const std::u16string& dir, Listing& out, std::string& why);

// Interactive mode; ends the program with its exit status.
int RunInteractive(const Plugin& plugin, const Options& options);

}  // namespace siftkit::host
