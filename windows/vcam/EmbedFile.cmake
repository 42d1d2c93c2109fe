# Turns a file into a C++ array: cmake -DINPUT=… -DOUTPUT=… -DNAME=… -P EmbedFile.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}" "// Made from ${INPUT} at build time.\n#include <cstddef>\nnamespace VirtualCapture {\nextern const unsigned char ${NAME}[] = {${bytes}};\nextern const std::size_t ${NAME}_SIZE = sizeof(${NAME});\n}\n")
