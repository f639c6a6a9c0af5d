# The entry of a tiny-model .COM: DOS starts it at offset 100h with
# CS = DS = ES = SS = the program segment prefix. Functions compiled with -m16
# use 32-bit calls and returns, and address the stack through ESP.
        .code16
        .section .startup, "ax"
        .globl _start
_start:
        cld
        # The memory block DOS gave the program must hold it and its stack.
        movw    %cs, %ax
        movw    0x2, %bx                # PSP: the first segment after the block
        subw    %ax, %bx
        cmpw    $__program_paragraphs, %bx
        jb      no_memory
        movl    $__stack_top, %esp      # a 32-bit move: the top half must be zero
        # Keep only what the program needs; the command interpreter that
        # INT 21h 4Bh starts is loaded into the rest.
        movw    $__program_paragraphs, %bx
        movb    $0x4A, %ah
        int     $0x21
        jc      no_memory
        # Storage without an initial value starts as zero.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    $__init_array_start, %si
run_constructors:
        cmpw    $__init_array_end, %si
        jae     constructors_done
        calll   *(%si)
        addw    $4, %si
        jmp     run_constructors
constructors_done:
        calll   dos_start               # does not return
        movw    $0x4C00, %ax
        int     $0x21

no_memory:
        movw    $no_memory_text, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4CFF, %ax
        int     $0x21

no_memory_text:
        .ascii  "Not enough memory\r\n$"
