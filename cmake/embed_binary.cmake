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
# Only touch the outputs when they change, so nothing rebuilds needlessly.
file(COPY_FILE "${ASM_OUT}.tmp" "${ASM_OUT}" ONLY_IF_DIFFERENT)
file(COPY_FILE "${HEADER_OUT}.tmp" "${HEADER_OUT}" ONLY_IF_DIFFERENT)
