; Master boot record loader of a zone's partition sector (bytes 0-445).
;
; The BIOS loads this sector to 0000:7C00 and jumps to it with the boot drive in DL. The loader
; moves itself to 0000:0600 so that the partition's boot sector can take 7C00, finds the
; active entry of the partition table, reads that partition's first sector to 0000:7C00 (through
; the BIOS disk extensions when INT 13h function 41h reports them, else by cylinder, head and
; sector from the entry), checks its 55h AAh signature and jumps to it with the boot drive in
; DL and DS:SI pointing at the partition entry, as volume boot sectors expect.
;
; Code and messages stay within the first 271 bytes; the rest up to the partition table is
; zero, so the assembler refuses a loader that grows past its room.

        bits 16
        cpu 386
        org 0x0600

LOADED   equ 0x7C00           ; where the BIOS put us and where the partition's sector goes
TABLE    equ 0x0600 + 446     ; partition table in the moved copy
SIG      equ LOADED + 510     ; signature of the sector read
RETRIES  equ 3

start:
        cli
        xor ax, ax
        mov ss, ax
        mov sp, LOADED
        mov ds, ax
        mov es, ax
        mov si, LOADED
        mov di, start
        mov cx, 256
        cld
        rep movsw
        sti
        jmp 0:moved             ; continue in the copy, with CS = 0

moved:
        mov si, TABLE           ; the first entry flagged 80h is the one to start
        mov cx, 4
.find:
        cmp byte [si], 0x80
        je found
        add si, 16
        loop .find
        mov si, msgNoActive
        jmp fail

found:
        mov bp, si              ; keep the entry: the extension call and the read use SI
        mov [drive], dl
        mov di, RETRIES
.retry:
        mov dl, [drive]
        mov ah, 0x41            ; extensions present? BX = 55AAh in, AA55h out, CX bit 0
        mov bx, 0x55AA          ; reports the packet interface
        int 0x13
        jc .chs
        cmp bx, 0xAA55
        jne .chs
        test cl, 1
        jz .chs
        push dword 0            ; disk address packet, built on the stack:
        push dword [bp + 8]     ;   start sector of the partition (64-bit)
        push es                 ;   segment of the buffer (0)
        push word LOADED        ;   offset of the buffer
        push word 1             ;   one sector
        push word 16            ;   packet size 16, reserved 0
        mov si, sp
        mov ah, 0x42            ; DL still holds the drive: function 41h leaves it
        int 0x13
        lea sp, [si + 16]
        jmp .read
.chs:
        mov dh, [bp + 1]        ; head
        mov cx, [bp + 2]        ; sector in bits 0-5, cylinder in bits 6-15 as the entry holds it
        mov bx, LOADED
        mov ax, 0x0201          ; read one sector
        int 0x13
.read:
        jnc checked
        xor ah, ah              ; reset the drive and try again a few times
        mov dl, [drive]
        int 0x13
        dec di
        jnz .retry
        mov si, msgReadError
        jmp fail

checked:
        cmp word [SIG], 0xAA55
        je start_partition
        mov si, msgSignature
        jmp fail

start_partition:
        mov si, bp              ; DS:SI = partition entry, DL = boot drive
        mov dl, [drive]
        jmp 0:LOADED

fail:
        lodsb                   ; print the zero-terminated message at SI
        test al, al
        jz .halt
        mov ah, 0x0E
        mov bx, 7
        int 0x10
        jmp fail
.halt:
        hlt
        jmp .halt

msgNoActive:  db "no active partition found", 0
msgReadError: db "read error while reading drive", 0
msgSignature: db "partition signature != 55AA", 0

        times 271 - ($ - $$) db 0   ; fails to assemble when code and messages outgrow 271 bytes

drive   equ $                   ; boot drive, kept in the zero tail of the moved copy

        times 446 - ($ - $$) db 0
