// Guarded calls on Windows. GCC has no __try, so the frame-based handler is
// written out by hand: on x86 a registration record pushed onto the fs:0
// chain, on x64 a scope-table entry in the unwind data of a small function,
// handled by the system's __C_specific_handler. Either way the handler is
// consulted only after every frame inside the call declined the exception,
// so a callee that raises and handles its own exceptions never reaches it,
// and the callee's frames are unwound before control comes back here.
// Everything is a structured exception here: access violations, division by
// zero, and the C++ exceptions of the toolchains plug-ins are built with.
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

bool GuardedCall(void (*body)(void*), void* context) { return siftkit_guarded_invoke(body, context) == 0; }

}  // namespace siftkit::platform
