# Writes a C++ source that holds a file's bytes as a string constant:
#   cmake -DINPUT=<file> -DOUTPUT=<cpp> -DSYMBOL=<name> -P embed_asset.cmake
# The source-map comment is dropped (the page has no map beside it) and
# "</script" is escaped so that an inlined script cannot end its own element.
file(READ "${INPUT}" content)
string(REGEX REPLACE "\n?/[/*]# sourceMappingURL=[^\n]*" "" content "${content}")
string(REPLACE "</script" "<\\/script" content "${content}")
string(LENGTH "${content}" length)
set(tmp "${OUTPUT}.txt")
file(WRITE "${tmp}" "${content}")
file(READ "${tmp}" hex HEX)
file(REMOVE "${tmp}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n"
  "namespace orvex_view {\n"
  "namespace {\nconst unsigned char kBytes[] = {\n${bytes}0};\n}\n"
  "extern const std::string_view ${SYMBOL}(reinterpret_cast<const char*>(kBytes), sizeof kBytes - 1);\n"
  "}  // namespace orvex_view\n")
