# uint16_t dos_load_and_execute(const char* file, const void* parameter_block)
#
# INT 21h function 4Bh subfunction 00h: loads `file`, runs it and returns when
# it has ended. DOS 2 keeps no register across the call, SS:SP included, so
# the stack pointer is kept in the code segment (SS = CS in a .COM) and the
# rest on the stack. Returns 0, or the DOS error code.
        .code16
        .section .text.dos_load_and_execute, "ax"
        .globl dos_load_and_execute
dos_load_and_execute:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %edx          # DS:DX the file
        movl    24(%esp), %ebx          # ES:BX the parameter block (ES = DS)
        pushw   %ds
        pushw   %es
        movl    %esp, %cs:saved_esp
        movw    $0x4B00, %ax
        int     $0x21
        movw    %cs, %si                # MOV and POP keep the carry flag
        movw    %si, %ss
        movl    %cs:saved_esp, %esp
        popw    %es
        popw    %ds
        cld
        jc      failed
        xorl    %eax, %eax
        jmp     done
failed:
        movzwl  %ax, %eax
done:
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

saved_esp:
        .long   0
