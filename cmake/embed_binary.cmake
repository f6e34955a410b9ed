# Writes an assembler file that carries INPUT whole under SYMBOL, and a
# header that declares it with its length as a compile-time constant.
#   cmake -DINPUT=... -DSYMBOL=... -DNAME=... -DASM_OUT=... -DHEADER_OUT=... -P embed_binary.cmake
file(SIZE "${INPUT}" size)
file(WRITE "${ASM_OUT}.tmp" "\
#if defined(__ELF__)
  .section .rodata
#else
  .section .rdata,\"dr\"
#endif
  .globl ${SYMBOL}
  .balign 16
${SYMBOL}:
  .incbin \"${INPUT}\"
#if defined(__ELF__)
  .section .note.GNU-stack,\"\",%progbits
#endif
")
file(WRITE "${HEADER_OUT}.tmp" "\
#pragma once
// Generated when the shell is built.
#include <cstddef>
#include <cstdint>
#include <span>

extern \"C\" const std::uint8_t ${SYMBOL}[];

inline constexpr std::size_t ${NAME}_SIZE = ${size};
inline const std::span<const std::uint8_t, ${NAME}_SIZE> ${NAME}{${SYMBOL}, ${NAME}_SIZE};
")
# The assembler file names the input only by path, so it is always rewritten
# to have the bytes taken in again; the header changes only with the size.
file(RENAME "${ASM_OUT}.tmp" "${ASM_OUT}")
file(COPY_FILE "${HEADER_OUT}.tmp" "${HEADER_OUT}" ONLY_IF_DIFFERENT)
