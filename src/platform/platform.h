// The one seam between siftkit and the operating system.
//
// Everything the library needs from the system goes through these functions.
// win32/ implements them with the Windows API; posix/ with a small layer of
// our own. No other directory includes a system header.
//
// All text is UTF-16 code units. Windows paths may use backslashes or
// slashes; on POSIX only a slash separates path components and a backslash is
// an ordinary character of a file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace siftkit::platform {

// ---- paths ----------------------------------------------------------------

// The separator besides '/' that this system's paths use: a backslash on
// Windows; '/' again on POSIX, where a backslash belongs to the name.
extern const char16_t kOtherPathSeparator;

// Whether the code unit separates path components here.
inline bool IsPathSeparator(char16_t c) { return c == u'/' || c == kOtherPathSeparator; }

// The initial filter-part separator (wdx_separator_char): '/' on Windows,
// where paths are written with backslashes; ';' on POSIX, where '/' is the
// path separator and has to be typeable in a whole-path filter.
char16_t DefaultPartSeparator();

// Whether the system's text lines end with CR LF (Windows) rather than LF
// alone (POSIX, where a CR before the LF is part of the line).
bool LinesEndWithCrLf();

// ---- text -----------------------------------------------------------------

// Lower-cases n code units in place, one code unit at a time, keeping the
// length. Windows: CharLowerBuffW. POSIX: the Unicode simple lower-case
// mapping of each BMP code unit, independent of the locale.
void LowerInPlace(char16_t* text, std::size_t n);

// UTF-8 <-> UTF-16 for the program boundary (command line, standard streams).
// Ill-formed input is replaced with U+FFFD; unpaired surrogates become U+FFFD
// on output.
std::u16string Utf8ToUtf16(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view text);
// The same, reusing the output's storage.
void Utf8ToUtf16(std::string_view bytes, std::u16string& out);
void Utf16ToUtf8(std::u16string_view text, std::string& out);
// Strict UTF-8: false, with an empty result, at the first ill-formed sequence.
//
// Names of the system (POSIX file names, arguments, lines of our programs'
// input) are bytes that need not be UTF-8: BytesToName keeps each byte of an
// ill-formed sequence as a lone surrogate U+DC80..U+DCFF, and NameToBytes
// turns those back into the bytes, so every name comes back exactly as it
// was. Other lone surrogates still become U+FFFD.
void BytesToName(std::string_view bytes, std::u16string& out);
std::u16string BytesToName(std::string_view bytes);
// Into out, which has room for bytes.size() units; answers the units written.
std::size_t BytesToName(std::string_view bytes, char16_t* out);
void NameToBytes(std::u16string_view text, std::string& out);
std::string NameToBytes(std::u16string_view text);
bool Utf8ToUtf16Strict(std::string_view bytes, std::u16string& out);

// 8-bit text in the system's ANSI code page (POSIX: UTF-8) to UTF-16. False,
// with an empty result, when the bytes are not valid in that code page.
bool AnsiToWide(std::string_view bytes, std::u16string& out);

// The conversions for text exchanged with content plug-ins, in the system's
// ANSI code page (POSIX: UTF-8). NarrowToCodePage puts "?" for what the code
// page lacks and fails on an empty text or a result over max_bytes.
// WidenFromCodePage asks for precomposed characters and never fails:
// ill-formed bytes become U+FFFD.
bool NarrowToCodePage(std::u16string_view text, std::string& out, std::size_t max_bytes);
// The same for a path handed to a plug-in: POSIX gives the name's own bytes
// (each lone surrogate U+DC80..U+DCFF back to its byte, as NameToBytes), so a
// name that is not UTF-8 still names its file.
bool NarrowPathToCodePage(std::u16string_view path, std::string& out, std::size_t max_bytes);
std::u16string WidenFromCodePage(std::string_view bytes);

// Whether the system classifies the code unit as white space.
bool IsWhiteSpace(char16_t c);

// ---- the user -------------------------------------------------------------

// True while the Escape key is down or was pressed since the last query.
// POSIX has no global key state: always false.
bool EscapeKeyPressed();

// The system's default language identifier (primary language in the low ten
// bits: 0x04 Chinese, 0x12 Korean).
std::uint16_t SystemDefaultLanguage();

// ---- process environment --------------------------------------------------

// The value of an environment variable; false when it is not set.
bool GetEnvironment(std::u16string_view name, std::u16string& value);
// Sets (or, with unset, removes) a variable of this process.
void SetEnvironment(std::u16string_view name, std::u16string_view value, bool unset = false);
// This process's identifier.
std::uint32_t ProcessId();

// Full path of the library (or program) file that holds this code.
std::u16string OwnModulePath();
// The path the library's code goes by: OwnModulePath, unless a program that
// links the code itself (our host, to show what matched) stands it in for
// the library it loaded, so settings, dictionary and table are that
// library's.
std::u16string ModulePath();
void StandInForLibrary(std::u16string library_path);

// ---- files ----------------------------------------------------------------

struct PathInfo {
  bool exists = false;
  bool directory = false;
  // Neither a regular file nor a directory: a named pipe, a socket, a device.
  // Opening one may wait for ever or never end. Windows: never set.
  bool special = false;
  // Size in bytes and modification time as ModificationTime answers it, from
  // the same query, so a caller can tell a replaced file without asking again.
  std::uint64_t size = 0;
  std::int64_t modification_time = 0;
};
// The attribute query: whether the path exists, what it is, its size and time.
// Links are followed.
PathInfo QueryPath(std::u16string_view path);

// What the platform keeps for the library from call to call: storage its
// queries reuse. LibraryState holds it (so the tests' reset makes it anew)
// and the library lock guards it; our programs use the overloads without it.
struct PlatformState {
  std::string path_bytes;  // POSIX: the system's bytes of the path asked about
};
// The same for the entry of a MatchFileW call, through the kept storage.
PathInfo QueryPath(std::u16string_view path, PlatformState& kept);

// Modification time; 0 when it cannot be read. As fine as the system keeps
// it, so a change within the same second still shows. POSIX: nanoseconds
// since 1970. Windows: the file time, 100-nanosecond intervals since 1601.
std::int64_t ModificationTime(std::u16string_view path);
// Gives the file a modification time as ModificationTime answers it (for our
// own programs and tests); false when it cannot.
bool SetModificationTime(std::u16string_view path, std::int64_t time);

// Why a whole-file read failed: the file could not be opened (missing, a
// directory, no access), is larger than the caller's limit (or grew past it
// while read), or reading it failed part-way.
enum class ReadFailure { none, cannot_open, too_large, read_error };

// Reads a whole file into bytes, sharing it with writers. Fails when the file
// is missing, is not a regular file, cannot be read, or exceeds max_bytes.
bool ReadWholeFile(std::u16string_view path, std::string& bytes, std::size_t max_bytes, ReadFailure* failure = nullptr);

// Up to max_bytes from the start of a regular file (fewer when it is shorter);
// false when it cannot be opened or read. Never waits on a named pipe.
bool ReadFileStart(std::u16string_view path, std::string& bytes, std::size_t max_bytes);

// Creates or truncates a file and writes the bytes.
bool WriteNewFile(std::u16string_view path, std::string_view bytes);

// The short (8.3) form of an existing path; false when there is none.
// POSIX has no short form: always false.
bool ShortPath(std::u16string_view path, std::u16string& out);

struct CalendarTime {
  std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// A file time (100-nanosecond intervals since 1601-01-01 UTC) in local time,
// shifted by the offset from UTC in force now, not at the value's date.
// False for values the system cannot express.
bool FileTimeToLocalCalendar(std::uint64_t file_time, CalendarTime& out);

// ---- the one lock ----------------------------------------------------------

// The library's own lock, held for the whole of every export call so that
// calls from several threads run one after the other. Initialised statically,
// so it cannot fail; not recursive. Windows: an SRW lock. POSIX: a futex
// word. Both cost two atomic operations when nobody else holds them.
void AcquireLibraryLock();
void ReleaseLibraryLock();

// Appends bytes to a file in the system's text mode (Windows: every line feed
// reaches the file as CR LF), creating it when missing, opened and closed for
// this one write and shared with other readers and writers. false when the
// file cannot be opened or written. POSIX: opened without waiting (a named
// pipe without a reader would block) and written only when it is a regular
// file.
bool AppendText(std::u16string_view path, std::string_view bytes);

// ---- the settings file ----------------------------------------------------
//
// The private-profile functions. Windows: the system's own. POSIX: our INI
// layer (posix/ini_file.h) with the same properties: section and key names
// match without regard to case; values are trimmed and lose one pair of
// enclosing quotes; at most 32767 code units are delivered.

// The value of the key, or fallback when the key (or file) is missing.
std::u16string ProfileReadString(std::u16string_view section, std::u16string_view key, std::u16string_view fallback,
                                 std::u16string_view path);
// The integer at the start of the value (0 when it does not start with one),
// or fallback when the key is missing.
std::int32_t ProfileReadInt(std::u16string_view section, std::u16string_view key, std::int32_t fallback,
                            std::u16string_view path);
// Creates the file, the section or the key as needed and replaces the key's
// value. false when the value did not land (POSIX: it is then pending, see
// RetrySettingsWrites) or the file may not be written. (Not named
// WriteProfileString: windows.h makes that a macro.)
//
// POSIX: the file is replaced under an advisory lock, and only while it is
// the file that was read (else the change goes into the fresh text), so
// saves of several processes and edits of other programs are all kept; the
// lock is waited for 50 ms at most; a symbolic link is followed (as the
// kernel's protected-links rule allows); a file whose mode bits forbid
// writing is left as it is, the value then holding in memory for this
// process. Reads take no lock. Windows: the writes of one file take turns
// across processes and replace it by a rename of an edited copy
// (win32/settings_replace.h); an 8-bit file becomes UTF-16 when its code page
// cannot carry the value.
//
// known_mtime, when given, is the modification time of the file as the
// caller last loaded it: set to the file's time after the write when the
// write found the file still as loaded, left alone otherwise (someone else
// changed it, so the caller should load it again).
bool ProfileWriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                        std::u16string_view path, std::int64_t* known_mtime = nullptr);

// The profile calls on one file between these two, gathered: POSIX reads the
// file once for all of them and makes their writes one replace at the end,
// whose bytes are those the writes would have made one by one (a write-back
// whose key another process changed meanwhile is left out). Windows: the
// reads go to the system's functions, the writes are gathered into one
// replace at the end. One batch at a time; the
// library's calls are serialised.
void BeginProfileBatch(std::u16string_view path);
// Ends the batch and answers the modification time that matches what its
// reads saw: the file's new time after its own replace, the time of the text
// read when nothing was written, and never the time of a file changed by
// someone else since the read (so the caller's next check loads that).
std::int64_t EndProfileBatch();

// The settings file's modification time as the reload check needs it. POSIX:
// first carries over what a program that had the file open when this process
// last replaced it wrote into the old file since (an editor saving in place
// at that moment), so such a save shows up at the next check, not only at
// the next write. Windows: ModificationTime.
std::int64_t SettingsFileTime(std::u16string_view path);

// Where siftkit.ini and siftkit.log live, decided once from the library's
// directory and the host's settings directory (host_dir, as taken from
// PANELDESK_INI), both with their trailing separator.
//
// Windows: the library's directory when it holds siftkit.ini, else the
// host's when that does, else the library's when siftkit.ini can be created
// there ("[general]"), else the host's (whose bare file names the profile
// functions resolve in the Windows directory).
//
// POSIX: the library's directory only when it is the caller's own, nobody
// else may write to it and it is not where the install rules put the
// library; the host's only when it is absolute; else the caller's
// configuration directory ($XDG_CONFIG_HOME/siftkit/, else ~/.config/siftkit/
// in the caller's own home, made 0700), which also holds siftkit.dic. A
// settings file or directory that another user owns or may write is passed
// over, never read or written: its plug-ins and companion program would run
// as the caller. Never a path relative to the working directory.
struct SettingsPlace {
  std::u16string dir;  // empty: no settings file at all
  // Places passed over and why, for the log and a host's stderr.
  std::vector<std::string> refusals;
};
SettingsPlace ChooseSettingsPlace(std::u16string_view module_dir, std::u16string_view host_dir);
// Whether siftkit.dic lies in the settings directory (POSIX) rather than
// beside the library (Windows).
extern const bool kDictionaryBesideSettings;

// Write-backs and preset saves that could not land (POSIX: another process
// held the lock longer than a call may wait, a full disk, a read-only file
// system) stay pending in the order they were made and are tried again,
// without waiting, at the following calls, which this does; cheap when
// nothing is pending. Windows: the system's functions, nothing pending.
void RetrySettingsWrites();
// Whether a write is pending, so that the next call would try it again.
bool SettingsWritesPending();
// At unload: the last look for text written late into files a save replaced,
// and the last try of what is pending, neither waiting on another process;
// then everything kept is let go. Answers what could not be saved, for the
// log.
std::vector<std::u16string> FinishSettingsWrites();
// Forgets everything the settings-file functions keep (pending writes, held
// values, watches), as in a freshly started process; for the tests.
void ResetSettingsFiles();

// A file's modification time and size as one stamp: a change of either says
// the text may have changed. time 0 when the file cannot be examined.
struct FileStamp {
  std::int64_t time = 0;
  std::uint64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(std::u16string_view path);

// ---- other programs -------------------------------------------------------

// Starts the program with one argument and does not wait for it; a program
// that cannot be started is ignored. Leaves no child process to be reaped.
// POSIX: only a regular file named by an absolute path is started.
void StartProgram(std::u16string_view program, std::u16string_view argument);

// ---- loadable libraries ---------------------------------------------------

using LibraryHandle = void*;
// Null on failure. POSIX: a path with a directory part that is not a regular
// file (a named pipe, a device, a directory) is not opened at all. On failure
// why, when given, gets the system's or the loader's reason, without the path.
LibraryHandle OpenLibrary(std::u16string_view path, std::string* why = nullptr);
void* FindSymbol(LibraryHandle library, const char* name);  // null when absent
void CloseLibrary(LibraryHandle library);

// What our own library may still do with the libraries it loaded while it is
// being unloaded. POSIX: everything. Windows: detach runs under the loader
// lock, where releasing a library is unsafe, so nothing is released; and when
// the process is ending the other libraries may already be detached, so
// nothing of theirs is called either.
bool MayCallLibrariesAtDetach();
bool MayReleaseLibrariesAtDetach();

// ---- calls into other parties' code ----------------------------------------

// Runs body(context) and answers false when something escaped from it: a C++
// exception, or a fault raised on this thread inside the call (Windows: any
// structured exception, caught by a frame-based handler, so exceptions the
// callee raises and handles itself never reach us; POSIX: SIGSEGV, SIGBUS,
// SIGFPE or SIGILL, with the process's own handlers back in place after the
// call).
bool GuardedCall(void (*body)(void*), void* context);

// ---- our own programs (the command-line host and the test runners) -------

// The arguments after the program name, as UTF-16 (Windows: from the wide
// command line, whatever the console code page).
std::vector<std::u16string> CommandLineArguments(int argc, char** argv);

// Standard streams carry bytes unchanged (no newline translation).
void UseBinaryStandardStreams();

// The program's own standard output and standard error, moved to descriptors
// of their own, while descriptors 1 and 2 of the process are pointed at the
// null device: what loaded libraries write there never reaches the program's
// output. When the move fails, the two streams are stdout and stderr.
struct OwnStreams {
  std::FILE* out;
  std::FILE* err;
};
OwnStreams SetStandardStreamsAside();

// The file name of the plug-in library for this build ("siftkit.so",
// "siftkit.dll" or "siftkit64.dll").
std::u16string PluginFileName();

// The directory separator used when this system builds a path.
char16_t PathSeparator();

// An absolute form of the path; the path itself when that fails.
std::u16string AbsolutePath(std::u16string_view path);

// The names in a directory, "." and ".." left out; false when it cannot be
// read, with the system's reason in why when given.
bool ListDirectory(std::u16string_view path, std::vector<std::u16string>& names, std::string* why = nullptr);

}  // namespace siftkit::platform
