# The entry of a tiny-model .COM: DOS starts it at offset 100h with
# CS = DS = ES = SS = the program segment prefix. Functions compiled with -m16
# use 32-bit calls and returns, and address the stack through ESP.
        .code16
        .section .startup, "ax"
        .globl _start
_start:
        cld
        # Up to processor_checked only 8086 instructions: an older PC must
        # get the messages below, not hang on a 32-bit prefix.
        # DOS 1 has no function 30h and returns AL = 0, and it has no 4Ch:
        # a program ends there with INT 20h, CS at the PSP, as in a .COM.
        movb    $0x30, %ah
        int     $0x21
        cmpb    $2, %al
        jae     dos_checked
        movw    $old_dos_text, %dx
        movb    $0x09, %ah
        int     $0x21
        int     $0x20
dos_checked:
        # FLAGS bits 12-15 cannot be cleared on an 8086, 8088 or 80186 and
        # cannot be set on an 80286 in real mode; a 386 has them free.
        pushfw
        popw    %cx
        movw    %cx, %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      old_processor
        movw    %cx, %ax
        orw     $0xF000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        pushw   %cx
        popfw
        testw   $0xF000, %ax
        jz      old_processor
        .globl  processor_checked
processor_checked:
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

old_processor:
        movw    $old_processor_text, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21

no_memory:
        movw    $no_memory_text, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4CFF, %ax
        int     $0x21

no_memory_text:
        .ascii  "Not enough memory\r\n$"
old_dos_text:
        .ascii  PROGRAM_NAME " needs DOS 2.0 or later\r\n$"
old_processor_text:
        .ascii  PROGRAM_NAME " needs a 386 or later processor\r\n$"
