// Guarded calls on Windows. GCC has no __try, so the frame-based handler is
// written out by hand: on x86 a registration record pushed onto the fs:0
// chain, on x64 a scope-table entry in the unwind data of a small function,
// handled by the system's __C_specific_handler. Either way the handler is
// consulted only after every frame inside the call declined the exception,
// so a callee that raises and handles its own exceptions never reaches it,
// and the callee's frames are unwound before control comes back here.
// Everything is a structured exception here: access violations, division by
// zero, and the C++ exceptions of the toolchains plug-ins are built with.
//
// A stack overflow is one too, but the system dispatches it on the stack that
// just ran out: the thread keeps a guaranteed reserve below the guard page for
// that (SetThreadStackGuarantee), and once the overflow has been caught the
// guard page, which the overflow used up, is put back below the frame we are
// in, so that the next overflow is raised again instead of killing the process.
#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

extern "C" int siftkit_guarded_invoke(void (*body)(void*), void* context);

#if defined(__x86_64__)
__asm__(
    ".text\n"
    ".globl siftkit_guarded_invoke\n"
    ".def siftkit_guarded_invoke; .scl 2; .type 32; .endef\n"
    ".seh_proc siftkit_guarded_invoke\n"
    "siftkit_guarded_invoke:\n"
    "  subq $40, %rsp\n"
    "  .seh_stackalloc 40\n"
    "  .seh_endprologue\n"
    // One scope: from .Lsk_begin to .Lsk_end, filter "always" (1), resume at
    // .Lsk_caught once the frames inside have been unwound.
    "  .seh_handler __C_specific_handler, @except\n"
    "  .seh_handlerdata\n"
    "  .long 1\n"
    "  .rva .Lsk_begin, .Lsk_end\n"
    "  .long 1\n"
    "  .rva .Lsk_caught\n"
    "  .text\n"
    ".Lsk_begin:\n"
    "  movq %rcx, %rax\n"
    "  movq %rdx, %rcx\n"
    "  callq *%rax\n"
    // The return address must lie inside the scope.
    "  nop\n"
    ".Lsk_end:\n"
    "  xorl %eax, %eax\n"
    "  addq $40, %rsp\n"
    "  ret\n"
    ".Lsk_caught:\n"
    "  movl $1, %eax\n"
    "  addq $40, %rsp\n"
    "  ret\n"
    ".seh_endproc\n");
#elif defined(__i386__)
__asm__(
    ".text\n"
    ".globl _siftkit_guarded_invoke\n"
    ".def _siftkit_guarded_invoke; .scl 2; .type 32; .endef\n"
    "_siftkit_guarded_invoke:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    // The registration record { next, handler } at ebp-20.
    "  pushl $_siftkit_guard_handler\n"
    "  pushl %fs:0\n"
    "  movl %esp, %fs:0\n"
    "  pushl 12(%ebp)\n"
    "  call *8(%ebp)\n"
    "  addl $4, %esp\n"
    "  movl (%esp), %eax\n"
    "  movl %eax, %fs:0\n"
    "  addl $8, %esp\n"
    "  xorl %eax, %eax\n"
    "  jmp .Lsk_leave\n"
    ".Lsk_caught:\n"
    "  movl (%esp), %eax\n"
    "  movl %eax, %fs:0\n"
    "  addl $8, %esp\n"
    "  movl $1, %eax\n"
    ".Lsk_leave:\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n"
    // (ExceptionRecord, EstablisherFrame, ContextRecord, DispatcherContext)
    ".def _siftkit_guard_handler; .scl 3; .type 32; .endef\n"
    "_siftkit_guard_handler:\n"
    "  movl 4(%esp), %eax\n"
    // Being unwound by someone else's handler: nothing to do.
    "  testl $6, 4(%eax)\n"
    "  jnz .Lsk_search\n"
    // Unwind the frames inside the call (their own handlers run), which
    // leaves our record at the head of the chain, then resume in the frame.
    "  pushl $0\n"
    "  pushl %eax\n"
    "  pushl $.Lsk_unwound\n"
    "  pushl 20(%esp)\n"
    "  call _RtlUnwind@16\n"
    ".Lsk_unwound:\n"
    "  movl 8(%esp), %eax\n"
    "  movl %eax, %esp\n"
    "  leal 20(%eax), %ebp\n"
    "  jmp .Lsk_caught\n"
    ".Lsk_search:\n"
    "  movl $1, %eax\n"
    "  ret\n");
#else
#error "guarded calls need an x86 or x64 Windows target"
#endif

namespace siftkit::platform {

namespace {

// Room for the dispatch of an overflow, the handlers and the unwind: a few
// context records on x64, far less on x86.
constexpr ULONG kStackGuarantee = 64 * 1024;

// Asks for the reserve once per thread; the call only ever raises what the
// host may have set itself.
void KeepStackReserve() {
  static thread_local bool done = false;
  if (done) return;
  done = true;
  ULONG size = kStackGuarantee;
  ::SetThreadStackGuarantee(&size);
}

// After a caught fault: when no guard page lies below the stack's committed
// part any more, an overflow used it up. A new one goes on the page below the
// one we run on, unless that falls into the reserve kept for the handler (the
// stack is all but spent at the call itself), and the thread's stack limit is
// moved up to it, so that stack probes reach the guard again.
void RestoreStackGuard() {
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  const std::uintptr_t page = system.dwPageSize;
  // The thread's block starts with its NT_TIB. (GCC's bounds check does not
  // know the segment-relative read NtCurrentTeb is.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
  NT_TIB* const tib = reinterpret_cast<NT_TIB*>(::NtCurrentTeb());
#pragma GCC diagnostic pop
  const std::uintptr_t limit = reinterpret_cast<std::uintptr_t>(tib->StackLimit);
  MEMORY_BASIC_INFORMATION below{};
  if (::VirtualQuery(reinterpret_cast<void*>(limit - page), &below, sizeof below) == sizeof below &&
      below.State == MEM_COMMIT && (below.Protect & PAGE_GUARD) != 0)
    return;
  volatile char here = 0;
  MEMORY_BASIC_INFORMATION stack{};
  if (::VirtualQuery(const_cast<char*>(&here), &stack, sizeof stack) != sizeof stack) return;
  ULONG reserve = 0;
  ::SetThreadStackGuarantee(&reserve);  // 0 asks without changing
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(stack.AllocationBase);
  const std::uintptr_t guard = (reinterpret_cast<std::uintptr_t>(&here) & ~(page - 1)) - page;
  if (guard < base + page + reserve + page) return;
  void* const at = reinterpret_cast<void*>(guard);
  DWORD old = 0;
  if (::VirtualAlloc(at, page, MEM_COMMIT, PAGE_READWRITE) == nullptr ||
      !::VirtualProtect(at, page, PAGE_READWRITE | PAGE_GUARD, &old))
    return;
  tib->StackLimit = reinterpret_cast<void*>(guard + page);
}

}  // namespace

bool GuardedCall(void (*body)(void*), void* context) {
  KeepStackReserve();
  if (siftkit_guarded_invoke(body, context) == 0) return true;
  RestoreStackGuard();
  return false;
}

}  // namespace siftkit::platform
