#!/usr/bin/env bash
# Whether this machine runs 32-bit x86 programs: its kernel may lack 32-bit support or have
# it turned off, and then neither 32-bit Linux programs nor 32-bit Wine start. Assembles a
# 32-bit Linux program (binutils only: no 32-bit libraries needed) that prints a known line,
# runs it and checks the line, not the exit status. Exit status 0 when it runs; otherwise
# 1, with the reason on stdout.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
line="32-bit programs run here"
cat >"$work/probe.s" <<ASM
  .globl _start
_start:
  movl \$4, %eax          # write(1, message, length)
  movl \$1, %ebx
  movl \$message, %ecx
  movl \$length, %edx
  int \$0x80
  movl \$1, %eax          # exit(0)
  xorl %ebx, %ebx
  int \$0x80
  .data
message: .ascii "$line\n"
  length = . - message
ASM
if ! as --32 -o "$work/probe.o" "$work/probe.s" 2>"$work/err" || ! ld -m elf_i386 -o "$work/probe" "$work/probe.o" 2>>"$work/err"; then
  echo "cannot make a 32-bit program to try: $(head -n 1 "$work/err")"
  exit 1
fi
said=$("$work/probe" 2>"$work/err")
if [ "$said" != "$line" ]; then
  echo "a 32-bit program does not run: $(head -n 1 "$work/err" | sed 's/.*probe: //')"
  exit 1
fi
