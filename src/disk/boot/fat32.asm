; Boot sector of a FAT32 volume. Assembled as a whole sector so that the code can name the
; fields of the parameter block; the program writes bytes 0-10 and 90-509 of it over a
; formatted volume's boot sector and keeps the parameter block (11-89) and the signature.

        bits 16
        cpu 386
        org 0x7C00

DRIVE       equ 64              ; BIOS drive number; FFh means the drive the BIOS booted from
END_OF_CHAIN equ 0x0FFFFFF8          ; first entry value that ends a chain
ENTRY_SHIFT equ 2
%define BANNER_WITH_OEM         ; "Loading " and the OEM name

start:
        jmp short entry
        nop
        db "FreeDOS "           ; OEM name
        times 90 - ($ - $$) db 0 ; parameter block: kept from the volume

%include "volumeentry.inc"

; The data area follows the FATs; the root directory is a cluster chain like any file.
findKernel:
        movzx ebx, word [bp + 14] ; reserved sectors: the first FAT
        mov [bp + FAT_LBA], ebx
        movzx cx, byte [bp + 16] ; number of FATs
.fats:
        add ebx, [bp + 36]      ; sectors per FAT
        loop .fats
        mov [bp + DATA_LBA], ebx
        mov eax, [bp + 44]      ; first cluster of the root directory
.cluster:
        push eax
        call clusterSector
.sector:
        mov bx, BUF
        call readSector
        call scanDirectory
        jnc .found
        inc eax
        loop .sector
        pop eax
        call nextCluster
        jb .cluster
        jmp fail
.found:
        push word [di + 20]     ; first cluster, high and low halves
        push word [di + 26]
        pop eax
        jmp loadKernel

%include "volumeroutines.inc"

banner:     db "Loading ", 0      ; followed by the OEM name, which the parameter block ends
                                  ; with a zero (low byte of 512 bytes per sector)

        times 494 - ($ - $$) db 0 ; fails to assemble when the code runs into the kernel name
errorText:  db "No "            ; runs on into the kernel name: "No KERNEL  SYS"
kernelName: db "KERNEL  SYS", 0
        times 510 - ($ - $$) db 0
        dw 0xAA55
