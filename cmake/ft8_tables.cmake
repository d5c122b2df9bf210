# Turns the FT8 tables in data/ft8 (plain text, numbers separated by single spaces, one row a
# line) into the C++ source behind src/ham/ft8/tables.h, checking the shape of every row.
#   cmake -DDATA=<folder> -DOUT=<file.cpp> -P ft8_tables.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT DATA OR NOT OUT)
  message(FATAL_ERROR "ft8_tables.cmake needs -DDATA=<folder> -DOUT=<file>")
endif()

# The non-empty lines of a file, CR LF or LF.
function(ft8_lines name out)
  if(NOT EXISTS ${DATA}/${name})
    message(FATAL_ERROR "data/ft8/${name} is missing")
  endif()
  file(READ ${DATA}/${name} text)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  list(FILTER lines EXCLUDE REGEX "^$")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Rows of numbers: `rows` lines of `columns` whole numbers each, every one from `low` to `high`,
# written as C++ braces "{a, b, c}" joined by ",\n    ".
function(ft8_number_rows name rows columns low high out)
  ft8_lines(${name} lines)
  list(LENGTH lines count)
  if(NOT count EQUAL rows)
    message(FATAL_ERROR "data/ft8/${name} has ${count} rows, ${rows} expected")
  endif()
  set(body "")
  set(row 0)
  foreach(line IN LISTS lines)
    math(EXPR row "${row} + 1")
    string(REPLACE " " ";" numbers "${line}")
    list(LENGTH numbers n)
    if(NOT n EQUAL columns)
      message(FATAL_ERROR "data/ft8/${name} row ${row} has ${n} numbers, ${columns} expected")
    endif()
    foreach(number IN LISTS numbers)
      if(NOT number MATCHES "^[0-9]+$" OR number LESS low OR number GREATER high)
        message(FATAL_ERROR "data/ft8/${name} row ${row}: \"${number}\" is not a number from ${low} to ${high}")
      endif()
    endforeach()
    string(REPLACE ";" ", " numbers "${numbers}")
    if(body STREQUAL "")
      set(body "{${numbers}}")
    else()
      string(APPEND body ",\n    {${numbers}}")
    endif()
  endforeach()
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

ft8_number_rows(costas.txt 1 7 0 7 costas)
ft8_number_rows(gray.txt 1 8 0 7 gray)
ft8_number_rows(ldpc_checks.txt 83 7 0 174 checks)
ft8_number_rows(ldpc_bits.txt 174 3 1 83 bits)

ft8_lines(ldpc_generator.txt generator_lines)
list(LENGTH generator_lines count)
if(NOT count EQUAL 83)
  message(FATAL_ERROR "data/ft8/ldpc_generator.txt has ${count} rows, 83 expected")
endif()
set(generator "")
set(row 0)
foreach(line IN LISTS generator_lines)
  math(EXPR row "${row} + 1")
  if(NOT line MATCHES "^[01]+$")
    message(FATAL_ERROR "data/ft8/ldpc_generator.txt row ${row} holds more than 0 and 1")
  endif()
  string(LENGTH "${line}" n)
  if(NOT n EQUAL 91)
    message(FATAL_ERROR "data/ft8/ldpc_generator.txt row ${row} has ${n} characters, 91 expected")
  endif()
  if(generator STREQUAL "")
    set(generator "\"${line}\"")
  else()
    string(APPEND generator ",\n    \"${line}\"")
  endif()
endforeach()

# costas and gray are one row each: their braces become the array's own.
set(source "// Made from data/ft8 by cmake/ft8_tables.cmake when the program is built.
#include \"src/ham/ft8/tables.h\"

namespace bw {

const std::array<std::uint8_t, 7> ft8_costas{${costas}};

const std::array<std::uint8_t, 8> ft8_gray{${gray}};

const std::array<std::array<std::uint8_t, 7>, 83> ft8_ldpc_checks{{
    ${checks}}};

const std::array<std::array<std::uint8_t, 3>, 174> ft8_ldpc_bits{{
    ${bits}}};

const std::array<std::string_view, 83> ft8_ldpc_generator{
    ${generator}};

}  // namespace bw
")

file(WRITE ${OUT}.new "${source}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
