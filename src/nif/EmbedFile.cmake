# cmake -DIN=file -DOUT=file.cpp -DNAME=symbol -P EmbedFile.cmake
# Writes a C++ source holding the bytes of IN as nif::detail::NAME (+ NAME##Size).
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hexLen)
math(EXPR size "${hexLen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.new" "// Generated from ${IN}; do not edit.\nnamespace nif {\nnamespace detail {\nextern const unsigned char ${NAME}[] = {\n${bytes}0x00};\nextern const unsigned long ${NAME}Size = ${size};\n}  // namespace detail\n}  // namespace nif\n")
file(RENAME "${OUT}.new" "${OUT}")
