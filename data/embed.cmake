# cmake -DIN=file -DOUT=file.cpp -DNAME=symbol -P embed.cmake: the file's bytes as a C++ array.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
string(REGEX REPLACE "((''?[^,]*,){16})" "\\1\n" body "${body}")
file(WRITE "${OUT}" "// Made from ${IN} by data/embed.cmake.\n#include <cstddef>\nextern const char ${NAME}[];\nextern const size_t ${NAME}Size;\nconst char ${NAME}[] = {\n${body}0};\nconst size_t ${NAME}Size = ${size};\n")
