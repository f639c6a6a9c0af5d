/* A tiny-model DOS .COM: one 64 KiB segment from the program segment prefix,
   the file loaded at offset 100h, storage without an initial value and the
   stack after it, outside the file. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

stack_bytes = 8192;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  .rodata : {
    *(.rodata .rodata.*)
    *(.data.rel.ro .data.rel.ro.*)
  }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : {
    *(.data .data.*)
  }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  . = ALIGN(16) + stack_bytes;
  __stack_top = .;
  /DISCARD/ : {
    *(.eh_frame*)
    *(.note*)
    *(.comment)
  }
}

__program_paragraphs = (__stack_top + 15) / 16;
/* DOS gives a .COM its stack pointer at FFFEh; everything must lie below. */
ASSERT(__stack_top <= 0xFFF0, "the program, its data and its stack exceed one 64 KiB segment")
