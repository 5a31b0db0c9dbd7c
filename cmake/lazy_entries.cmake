# Writes the program's entry points into a library loaded at its first use (x86-64 assembly in
# a C file, so the build needs no assembler language of its own),
# one for each function named PREFIX_... (PREFIXES: "webkit|jsc") that the archive ARCHIVE
# calls, to OUTPUT. Run as
# `cmake -DNM=... -DARCHIVE=... -DPREFIXES=... -DSET=... -DOUTPUT=... -P lazy_entries.cmake`.
#
# Each entry jumps through a slot of SET_slots. The slot first holds a binder that keeps the
# call's argument registers, asks SET_bind (see base/lazy_library.hpp) for the library's
# function, which loads the library on the first call and fills the slot, and jumps on to it
# with the registers as they were; later calls jump straight through.
execute_process(COMMAND ${NM} --undefined-only ${ARCHIVE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${ARCHIVE}")
endif()
string(REGEX MATCHALL "U (${PREFIXES})_[A-Za-z0-9_]+" used "${listing}")
list(TRANSFORM used REPLACE "^U " "")
list(REMOVE_DUPLICATES used)
list(SORT used)

set(entries "")
set(binders "")
set(slots "")
set(names "")
set(strings "")
set(index 0)
foreach(name IN LISTS used)
  string(APPEND entries "  .globl ${name}\n  .hidden ${name}\n  .type ${name}, @function\n"
    "${name}:\n  jmp *${SET}_slots+${index}*8(%rip)\n  .size ${name}, .-${name}\n")
  string(APPEND binders ".L${SET}_bind_${index}:\n  pushq $${index}\n  jmp .L${SET}_bind\n")
  string(APPEND slots "  .quad .L${SET}_bind_${index}\n")
  string(APPEND names "  .quad .L${SET}_name_${index}\n")
  string(APPEND strings ".L${SET}_name_${index}: .asciz \"${name}\"\n")
  math(EXPR index "${index} + 1")
endforeach()

set(asm "  .pushsection .text
${entries}
${binders}
# The stack holds the entry's index above the caller's return address: 16-byte aligned here.
.L${SET}_bind:
  pushq %rdi
  pushq %rsi
  pushq %rdx
  pushq %rcx
  pushq %r8
  pushq %r9
  pushq %rax
  subq $136, %rsp
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm1, 16(%rsp)
  movdqu %xmm2, 32(%rsp)
  movdqu %xmm3, 48(%rsp)
  movdqu %xmm4, 64(%rsp)
  movdqu %xmm5, 80(%rsp)
  movdqu %xmm6, 96(%rsp)
  movdqu %xmm7, 112(%rsp)
  movq 192(%rsp), %rdi
  call ${SET}_bind
  movq %rax, %r11
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm1
  movdqu 32(%rsp), %xmm2
  movdqu 48(%rsp), %xmm3
  movdqu 64(%rsp), %xmm4
  movdqu 80(%rsp), %xmm5
  movdqu 96(%rsp), %xmm6
  movdqu 112(%rsp), %xmm7
  addq $136, %rsp
  popq %rax
  popq %r9
  popq %r8
  popq %rcx
  popq %rdx
  popq %rsi
  popq %rdi
  addq $8, %rsp
  jmp *%r11

  .data
  .balign 8
  .globl ${SET}_slots
  .hidden ${SET}_slots
${SET}_slots:
${slots}
  .section .data.rel.ro,\"aw\"
  .balign 8
  .globl ${SET}_names
  .hidden ${SET}_names
${SET}_names:
${names}
  .globl ${SET}_count
  .hidden ${SET}_count
${SET}_count:
  .quad ${index}

  .section .rodata
${strings}
  .popsection
")
string(REPLACE "\"" "\\\"" asm "${asm}")
string(REPLACE "\n" "\\n\"\n\"" asm "${asm}")
get_filename_component(archive_name ${ARCHIVE} NAME)
file(WRITE ${OUTPUT}.new "/* Written by lazy_entries.cmake from what ${archive_name} calls. */\n__asm__(\"${asm}\");\n")
# Unchanged entries leave the file as it was, so nothing after it is built again.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
