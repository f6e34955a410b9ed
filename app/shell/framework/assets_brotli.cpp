/*
 * Decompresses one embedded file's Brotli stream with the streaming decoder, one 64 KiB chunk per
 * pass.
 */
#include <brotli/decode.h>

#include "framework/assets.hpp"

namespace tessellor::framework {

Result<std::string> decompress(const EmbeddedFile& file) {
  std::string out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return fail("out of memory");
  const std::uint8_t* next_in = file.brotli.data();
  std::size_t available_in = file.brotli.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Repeats while the decoder reports a full chunk, appending what it wrote each pass: 100 KiB of
  // output takes two passes, 65536 then 36864 bytes.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t chunk[65536];
    std::uint8_t* next_out = chunk;
    std::size_t available_out = sizeof chunk;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // The decoder is freed first, so both paths release it. Any end other than success, including
  // input that runs out, counts as corrupt.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return fail("corrupt embedded file " + std::string(file.path));
  return out;
}

}  // namespace tessellor::framework
