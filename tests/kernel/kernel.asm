; A stand-in for the FreeDOS KERNEL.SYS, used by the boot tests. It is larger than 64 KiB and
; is started the way the boot code starts the kernel. It reports over the first serial port
; what it found, one "KEY=value" line each, and then ends the machine through the debug-exit
; device at port F4h (exit status 33 for QEMU):
;   CS, IP      where it was entered (expected 0060:0000)
;   DL, BL      the drive numbers it was given
;   SS, SP, BP  the stack and the boot sector pointer (expected SS:BP = 1FE0:7C00)
;   EXT         1 when INT 13h function 41h reports the disk extensions for drive DL
;   SIZE, SUM   its own size and a checksum of the image as it lies in memory at CS:0
;               (h = rotate-left(h, 5) + byte, from h = 0, over every byte of the file)
;   BOOT        the 512 bytes at SS:BP in hex
;   SCREEN      the first 25 text rows of the screen (characters only)
; Nothing is written into its own image before the checksum is taken; the stack stays where the
; boot code left it (below SS:BP, outside the image).

        bits 16
        cpu 386
        org 0

FILE_SIZE equ 102512            ; > 64 KiB, a multiple of 16, not of the sector or cluster size
COM1      equ 0x3F8
EXIT_PORT equ 0xF4

start:
        call .here              ; the call pushes the IP of .here (start + 3)
.here:
        pushad                  ; entry registers, before anything changes them
        push ss
        push cs
        mov bp, sp              ; frame: [bp] CS, [bp+2] SS, [bp+4] pushad block, [bp+36] IP
        cld

        mov si, text.cs
        mov ax, [bp]
        call putHex16
        mov si, text.ip
        mov ax, [bp + 36]
        sub ax, 3
        call putHex16
        mov si, text.dl
        mov al, [bp + 4 + 20]   ; EDX in the pushad block (EDI ESI EBP ESP EBX EDX ECX EAX)
        call putHex8
        mov si, text.bl
        mov al, [bp + 4 + 16]
        call putHex8
        mov si, text.ss
        mov ax, [bp + 2]
        call putHex16
        mov si, text.sp
        mov ax, [bp + 4 + 12]   ; SP as it was when pushad ran: entry SP - 2
        add ax, 2
        call putHex16
        mov si, text.bp
        mov ax, [bp + 4 + 8]
        call putHex16

        mov si, text.ext        ; extensions of the boot drive
        mov ah, 0x41
        mov bx, 0x55AA
        mov dl, [bp + 4 + 20]
        int 0x13
        mov al, 0
        jc .noext
        cmp bx, 0xAA55
        jne .noext
        mov al, cl
        and al, 1
.noext:
        call putHex8

        mov si, text.size
        mov eax, FILE_SIZE
        call putHex32

        xor eax, eax            ; checksum of the image, a paragraph at a time
        mov dx, cs
        mov cx, FILE_SIZE / 16
.paragraph:
        mov ds, dx
        xor si, si
        mov bx, 16
.byte:
        rol eax, 5
        movzx edi, byte [si]
        add eax, edi
        inc si
        dec bx
        jnz .byte
        inc dx
        loop .paragraph
        push cs
        pop ds
        mov si, text.sum
        call putHex32

        mov si, text.boot       ; the boot sector copy at SS:BP
        call putText
        mov bx, [bp + 4 + 8]
        mov cx, 512
.bootByte:
        mov al, [ss:bx]
        call putByteHex
        inc bx
        loop .bootByte
        call putNewline

        mov si, text.screen     ; what the boot code printed
        call putText
        push 0xB800
        pop es
        xor bx, bx
        mov cx, 80 * 25
.cell:
        mov al, [es:bx]
        cmp al, ' '
        jb .blank
        cmp al, 0x7E
        jbe .put
.blank:
        mov al, '.'
.put:
        call putChar
        add bx, 2
        loop .cell
        call putNewline

        mov si, text.done
        call putText
        call putNewline
        mov al, 0x10
        out EXIT_PORT, al
.halt:
        hlt
        jmp .halt

; "KEY=" at SI, then the value in hex and a new line.
putHex32:
        call putText
        push eax
        shr eax, 16
        call putWordHex
        pop eax
        call putWordHex
        jmp putNewline
putHex16:
        call putText
        call putWordHex
        jmp putNewline
putHex8:
        call putText
        call putByteHex
        jmp putNewline

putWordHex:
        xchg al, ah
        call putByteHex
        xchg al, ah
putByteHex:
        push ax
        shr al, 4
        call putNibble
        pop ax
        push ax
        call putNibble
        pop ax
        ret
putNibble:
        and al, 0x0F
        add al, '0'
        cmp al, '9'
        jbe putChar
        add al, 'A' - '9' - 1
putChar:
        push dx
        push ax
        mov dx, COM1 + 5
.wait:
        in al, dx               ; line status: transmitter holding register empty
        test al, 0x20
        jz .wait
        pop ax
        mov dx, COM1
        out dx, al
        pop dx
        ret
putText:
        push ax
.next:
        mov al, [cs:si]
        inc si
        test al, al
        jz .done
        call putChar
        jmp .next
.done:
        pop ax
        ret
putNewline:
        push ax
        mov al, 10
        call putChar
        pop ax
        ret

text:
.cs:     db "CS=", 0
.ip:     db "IP=", 0
.dl:     db "DL=", 0
.bl:     db "BL=", 0
.ss:     db "SS=", 0
.sp:     db "SP=", 0
.bp:     db "BP=", 0
.ext:    db "EXT=", 0
.size:   db "SIZE=", 0
.sum:    db "SUM=", 0
.boot:   db "BOOT=", 0
.screen: db "SCREEN=", 0
.done:   db "END", 0

; The rest of the file: every sector carries its number and a fill of its own, so that a sector
; loaded twice, skipped or out of order changes the checksum; an end mark closes the file.
        times 2048 - ($ - $$) db 0
%assign sector 4
%rep (FILE_SIZE - 2048) / 512
        db "SECTOR"
        dd sector
        times 512 - 10 db (sector * 37 + 11) & 0xFF
%assign sector sector + 1
%endrep
        times FILE_SIZE - 16 - ($ - $$) db 0x5A
        db "KERNEL STAND-IN", 0
