; Boot sector of a FAT16 volume. Assembled as a whole sector so that the code can name the
; fields of the parameter block; the program writes bytes 0-10 and 62-509 of it over a
; formatted volume's boot sector and keeps the parameter block (11-61) and the signature.

        bits 16
        cpu 386
        org 0x7C00

DRIVE       equ 36              ; BIOS drive number; FFh means the drive the BIOS booted from
END_OF_CHAIN equ 0xFFF8          ; first entry value that ends a chain
ENTRY_SHIFT equ 1

start:
        jmp short entry
        nop
        db "FreeDOS "           ; OEM name
        times 62 - ($ - $$) db 0 ; parameter block: kept from the volume

%include "volumeentry.inc"

; The root directory follows the FATs; the data area follows the root directory.
findKernel:
        movzx eax, word [bp + 22] ; sectors per FAT
        movzx ecx, byte [bp + 16] ; number of FATs
        mul ecx
        movzx ebx, word [bp + 14] ; reserved sectors: the first FAT
        mov [bp + FAT_LBA], ebx
        add eax, ebx            ; first root directory sector
        mov cx, [bp + 17]       ; root entries, 16 per sector
        shr cx, 4
        push eax
        add eax, ecx
        mov [bp + DATA_LBA], eax
        pop eax
.sector:
        mov bx, BUF
        call readSector
        call scanDirectory
        jnc .found
        inc eax
        loop .sector
        jmp fail
.found:
        movzx eax, word [di + 26] ; first cluster
        jmp loadKernel

%include "volumeroutines.inc"

banner:     db "FreeDOS", 0
errorText:  db " err", 0

        times 497 - ($ - $$) db 0 ; fails to assemble when the code runs into the kernel name
kernelName: db "KERNEL  SYS", 0
        times 510 - ($ - $$) db 0
        dw 0xAA55
