cmake_policy(VERSION 3.25)
# Compresses every file of a web build output with Brotli and writes an
# assembler file carrying them all plus a C++ table of path, MIME type and
# bytes, for the window to serve the page from.
#   cmake -DDIST=... -DBROTLI=... -DOUT_DIR=... -P embed_assets.cmake
file(GLOB_RECURSE files RELATIVE "${DIST}" LIST_DIRECTORIES false "${DIST}/*")
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no web UI files in ${DIST}")
endif()
if(NOT "index.html" IN_LIST files)
  message(FATAL_ERROR "the web UI in ${DIST} has no index.html")
endif()

set(mime_html "text/html")
set(mime_js "text/javascript")
set(mime_mjs "text/javascript")
set(mime_css "text/css")
set(mime_json "application/json")
set(mime_svg "image/svg+xml")
set(mime_png "image/png")
set(mime_ico "image/x-icon")
set(mime_webp "image/webp")
set(mime_woff2 "font/woff2")
set(mime_woff "font/woff")
set(mime_txt "text/plain")

file(REMOVE_RECURSE "${OUT_DIR}/compressed")
file(MAKE_DIRECTORY "${OUT_DIR}/compressed")
set(asm "#if defined(__ELF__)\n  .section .rodata\n#else\n  .section .rdata,\"dr\"\n#endif\n")
set(entries "")
set(index 0)
foreach(file IN LISTS files)
  set(packed "${OUT_DIR}/compressed/${index}.br")
  execute_process(
    COMMAND "${BROTLI}" --best --force --output=${packed} "${DIST}/${file}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "brotli failed on ${file}")
  endif()
  file(SIZE "${packed}" size)
  get_filename_component(extension "${file}" LAST_EXT)
  string(SUBSTRING "${extension}" 1 -1 extension)
  string(TOLOWER "${extension}" extension)
  set(mime "${mime_${extension}}")
  if(NOT mime)
    set(mime "application/octet-stream")
  endif()
  string(APPEND asm "  .balign 16\ntessellor_asset_${index}:\n  .globl tessellor_asset_${index}\n  .incbin \"${packed}\"\n")
  string(APPEND entries "  {\"/${file}\", \"${mime}\", {tessellor_asset_${index}, ${size}}},\n")
  string(APPEND declarations "extern \"C\" const std::uint8_t tessellor_asset_${index}[];\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND asm "#if defined(__ELF__)\n  .section .note.GNU-stack,\"\",%progbits\n#endif\n")

file(WRITE "${OUT_DIR}/ui_assets.S" "${asm}")
file(WRITE "${OUT_DIR}/ui_assets.cpp" "\
// Generated when the shell is built: the web UI's files, Brotli-compressed.
#include \"ui_assets.hpp\"

${declarations}
namespace tessellor {
namespace {
const framework::EmbeddedFile files[] = {
${entries}};
}  // namespace

framework::AssetTable ui_assets() { return framework::AssetTable(files); }

}  // namespace tessellor
")
