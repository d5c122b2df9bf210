# Writes OUT, a C++ file holding the bytes of IN as `extern "C" const unsigned char SYMBOL[]` and
# their count as SYMBOL_size. Run as a build step: cmake -DIN=... -DOUT=... -DSYMBOL=... -P this.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# A line break every 32 bytes keeps the file readable for tools.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
  "// Made from ${IN} by cmake/embed_file.cmake; do not edit.\n"
  "#include <cstddef>\n"
  "extern \"C\" const unsigned char ${SYMBOL}[] = {\n${bytes}0x00};\n"
  "extern \"C\" const std::size_t ${SYMBOL}_size = ${size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
