# Turns the WSPR synchronisation vector in data/wspr/sync.txt (one line of 162 characters 0 and
# 1) into the C++ source behind wspr_sync in src/ham/wspr/decode.h, checking its shape.
#   cmake -DDATA=<folder> -DOUT=<file.cpp> -P wspr_tables.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT DATA OR NOT OUT)
  message(FATAL_ERROR "wspr_tables.cmake needs -DDATA=<folder> -DOUT=<file>")
endif()
if(NOT EXISTS ${DATA}/sync.txt)
  message(FATAL_ERROR "data/wspr/sync.txt is missing")
endif()
file(READ ${DATA}/sync.txt text)
string(REGEX REPLACE "[\r\n]+$" "" text "${text}")
if(NOT text MATCHES "^[01]+$")
  message(FATAL_ERROR "data/wspr/sync.txt holds more than one line of 0 and 1")
endif()
string(LENGTH "${text}" n)
if(NOT n EQUAL 162)
  message(FATAL_ERROR "data/wspr/sync.txt has ${n} bits, 162 expected")
endif()

set(bits "")
foreach(i RANGE 161)
  string(SUBSTRING "${text}" ${i} 1 bit)
  if(i EQUAL 0)
    set(bits "${bit}")
  elseif(i EQUAL 27 OR i EQUAL 54 OR i EQUAL 81 OR i EQUAL 108 OR i EQUAL 135)
    string(APPEND bits ",\n    ${bit}")
  else()
    string(APPEND bits ", ${bit}")
  endif()
endforeach()

set(source "// Made from data/wspr by cmake/wspr_tables.cmake when the program is built.
#include \"src/ham/wspr/decode.h\"

namespace bw {

const std::array<std::uint8_t, wspr_symbols> wspr_sync{
    ${bits}};

}  // namespace bw
")

file(WRITE ${OUT}.new "${source}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
