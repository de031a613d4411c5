# vistrel_lazy_library(NAME LIBRARY...): a static library NAME that stands in for the shared
# LIBRARYs (full paths): every function they export becomes a stub of the same name that jumps
# through a slot. A slot starts at a loader which keeps the call's arguments, has
# lazyload::LibrarySet load the library that defines the function and look it up, writes the
# function into the slot and goes on into it: a program linked with NAME loads none of the
# libraries, nor what they bring with them, until it first calls one of their functions.
# Functions only: a program that reads one of their variables does not link, which says so.
# The stubs are hidden: the program's own calls go through them, but a library that another one
# brought along (SDL brings the sound server's client) keeps calling the real functions, and none
# of them can end up waiting in a stub while the process exits.
# On a processor the stubs are not written for, NAME links the libraries themselves.
function(vistrel_lazy_library name)
  set(libraries ${ARGN})
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${libraries})
    return()
  endif()
  set(sonames "")
  set(table "")
  set(stubs "")
  set(slots "")
  set(seen "")
  set(index 0)
  set(library 0)
  foreach(path IN LISTS libraries)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${path} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed OR NOT dump MATCHES "SONAME +([^ \n]+)")
      message(FATAL_ERROR "${path}: no shared library name")
    endif()
    string(APPEND sonames "    \"${CMAKE_MATCH_1}\",\n")
    execute_process(COMMAND ${CMAKE_NM} -D --defined-only --format=posix ${path}
                    OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${path}: its symbols cannot be listed")
    endif()
    string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
    foreach(line IN LISTS lines)
      # The default version of each exported function (a name with one "@" is an older one).
      if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)(@@[A-Za-z0-9_.]+)? [TWi] ")
        continue()
      endif()
      set(symbol ${CMAKE_MATCH_1})
      list(FIND seen ${symbol} known)
      if(NOT known EQUAL -1)
        continue()
      endif()
      list(APPEND seen ${symbol})
      math(EXPR offset "${index} * 8")
      string(APPEND table "    {\"${symbol}\", ${library}},\n")
      string(APPEND stubs
        "    \".globl ${symbol}\\n.hidden ${symbol}\\n.type ${symbol}, @function\\n${symbol}:\\n"
        "    jmp *${name}_slots+${offset}(%rip)\\n.size ${symbol}, .-${symbol}\\n"
        ".L${name}_load_${index}:\\n    mov $${index}, %r11d\\n    jmp ${name}_load\\n\"\n")
      string(APPEND slots "    \".quad .L${name}_load_${index}\\n\"\n")
      math(EXPR index "${index} + 1")
    endforeach()
    math(EXPR library "${library} + 1")
  endforeach()
  if(index EQUAL 0)
    message(FATAL_ERROR "${name}: no function to stand in for")
  endif()

  set(source ${CMAKE_BINARY_DIR}/lazyload/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} @ONLY CONTENT [==[
// Made when the build is configured, from the functions the libraries export.
#include "lazyload/LazyLoader.h"

#include <cstddef>
#include <iterator>

namespace {

const char* const kLibraries[] = {
@sonames@};

const lazyload::Symbol kSymbols[] = {
@table@};

}  // namespace

extern "C" {

__attribute__((visibility("hidden"))) extern void* @name@_slots[];

__attribute__((visibility("hidden"))) void* @name@_resolve(size_t index) {
    // Never destroyed: a thread may make its first call while the process exits.
    static auto& set = *new lazyload::LibrarySet(kLibraries, std::size(kLibraries), kSymbols, std::size(kSymbols));
    return set.resolve(index, &@name@_slots[index]);
}

}  // extern "C"

// The loader every slot starts at: %r11 holds the stub's index. Everything a call may pass in
// registers is kept around the lookup: the integer arguments, %rax (the vector register count of
// a variadic call) and %xmm0-7; the stack stays as the caller left it, so the function finds its
// arguments and returns to the caller.
asm(".pushsection .text\n"
    ".p2align 4\n"
    "@name@_load:\n"
    "    push %rbp\n    mov %rsp, %rbp\n"
    "    push %rdi\n    push %rsi\n    push %rdx\n    push %rcx\n    push %r8\n    push %r9\n    push %rax\n"
    "    sub $136, %rsp\n"
    "    movdqu %xmm0, 0(%rsp)\n    movdqu %xmm1, 16(%rsp)\n    movdqu %xmm2, 32(%rsp)\n"
    "    movdqu %xmm3, 48(%rsp)\n    movdqu %xmm4, 64(%rsp)\n    movdqu %xmm5, 80(%rsp)\n"
    "    movdqu %xmm6, 96(%rsp)\n    movdqu %xmm7, 112(%rsp)\n"
    "    mov %r11, %rdi\n"
    "    call @name@_resolve\n"
    "    mov %rax, %r11\n"
    "    movdqu 0(%rsp), %xmm0\n    movdqu 16(%rsp), %xmm1\n    movdqu 32(%rsp), %xmm2\n"
    "    movdqu 48(%rsp), %xmm3\n    movdqu 64(%rsp), %xmm4\n    movdqu 80(%rsp), %xmm5\n"
    "    movdqu 96(%rsp), %xmm6\n    movdqu 112(%rsp), %xmm7\n"
    "    add $136, %rsp\n"
    "    pop %rax\n    pop %r9\n    pop %r8\n    pop %rcx\n    pop %rdx\n    pop %rsi\n    pop %rdi\n"
    "    pop %rbp\n"
    "    jmp *%r11\n"
@stubs@    ".popsection\n");

asm(".pushsection .data\n"
    ".p2align 3\n"
    ".globl @name@_slots\n"
    ".hidden @name@_slots\n"
    "@name@_slots:\n"
@slots@    ".popsection\n");
]==])
  add_library(${name} STATIC ${source})
  target_link_libraries(${name} PRIVATE vistrel_lazyload)
endfunction()
