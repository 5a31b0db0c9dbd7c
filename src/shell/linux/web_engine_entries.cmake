# Writes the program's entry points into the web engine (x86-64 assembly), one for each
# WebKitGTK, JavaScriptCore or libsoup function that the archive ARCHIVE calls, to OUTPUT.
# Run as `cmake -DNM=... -DARCHIVE=... -DOUTPUT=... -P web_engine_entries.cmake`.
#
# Each entry jumps through a slot. The slot first holds a binder that keeps the call's argument
# registers, asks zevrik_web_engine_bind (web_engine_loader.cpp) for the engine's function,
# which loads the engine on the first call and fills the slot, and jumps on to it with the
# registers as they were; later calls jump straight through.
execute_process(COMMAND ${NM} --undefined-only ${ARCHIVE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${ARCHIVE}")
endif()
string(REGEX MATCHALL "U (webkit|jsc|soup)_[A-Za-z0-9_]+" used "${listing}")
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
    "${name}:\n  jmp *zevrik_web_engine_slots+${index}*8(%rip)\n  .size ${name}, .-${name}\n")
  string(APPEND binders ".Lbind_${index}:\n  pushq $${index}\n  jmp .Lbind\n")
  string(APPEND slots "  .quad .Lbind_${index}\n")
  string(APPEND names "  .quad .Lname_${index}\n")
  string(APPEND strings ".Lname_${index}: .asciz \"${name}\"\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.new "# Written by web_engine_entries.cmake from what the shell calls.
  .text
${entries}
${binders}
# The stack holds the entry's index above the caller's return address: 16-byte aligned here.
.Lbind:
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
  call zevrik_web_engine_bind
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
  .globl zevrik_web_engine_slots
  .hidden zevrik_web_engine_slots
zevrik_web_engine_slots:
${slots}
  .section .data.rel.ro,\"aw\"
  .balign 8
  .globl zevrik_web_engine_names
  .hidden zevrik_web_engine_names
zevrik_web_engine_names:
${names}
  .globl zevrik_web_engine_count
  .hidden zevrik_web_engine_count
zevrik_web_engine_count:
  .quad ${index}

  .section .rodata
${strings}
  .section .note.GNU-stack,\"\",@progbits
")
# Unchanged entries leave the file as it was, so nothing after it is built again.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
