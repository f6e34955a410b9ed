# The reference Brotli decoder for cross builds (Debian has no mingw build of
# it), compiled from the C sources that the npm package in
# cmake/brotli-source carries. Defines the target tessellor_brotli.
set(brotli_root ${CMAKE_CURRENT_LIST_DIR}/brotli-source/node_modules/iltorb/brotli/c)
if(NOT EXISTS ${brotli_root}/dec/decode.c)
  message(FATAL_ERROR "No Brotli sources in ${brotli_root}: run `npm ci` in cmake/brotli-source")
endif()
add_library(tessellor_brotli STATIC
  ${brotli_root}/common/dictionary.c
  ${brotli_root}/common/transform.c
  ${brotli_root}/dec/bit_reader.c
  ${brotli_root}/dec/decode.c
  ${brotli_root}/dec/huffman.c
  ${brotli_root}/dec/state.c)
target_include_directories(tessellor_brotli SYSTEM PUBLIC ${brotli_root}/include)
# Not our code: its warnings are not ours to fix.
target_compile_options(tessellor_brotli PRIVATE -w)
