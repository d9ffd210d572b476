// Brings the font blob that fontconv made from GNU Unifont into the
// library's read-only data (VELK_UNIFONT_BLOB is its path in the build tree).
#ifndef VELK_UNIFONT_BLOB
#error "VELK_UNIFONT_BLOB must name the compiled font blob"
#endif

asm(".section .rodata\n"
    ".balign 16\n"
    ".globl gVelkUnifontBlob\n"
    ".type gVelkUnifontBlob, @object\n"
    "gVelkUnifontBlob:\n"
    ".incbin \"" VELK_UNIFONT_BLOB "\"\n"
    ".globl gVelkUnifontBlobEnd\n"
    ".type gVelkUnifontBlobEnd, @object\n"
    "gVelkUnifontBlobEnd:\n"
    ".byte 0\n"
    ".previous\n");
