# Turns the IMBE vocoder tables in data/imbe (plain text, numbers separated by single spaces, one
# row a line) into the C++ source behind src/listening/imbe/tables.h, checking the shape of
# every row.
#   cmake -DDATA=<folder> -DOUT=<file.cpp> -P imbe_tables.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT DATA OR NOT OUT)
  message(FATAL_ERROR "imbe_tables.cmake needs -DDATA=<folder> -DOUT=<file>")
endif()

# `rows` lines of `columns` numbers matching `pattern`, as C++ braces "{a, b}" joined by ",\n    ".
function(imbe_rows name rows columns pattern out)
  if(NOT EXISTS ${DATA}/${name})
    message(FATAL_ERROR "data/imbe/${name} is missing")
  endif()
  file(READ ${DATA}/${name} text)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  list(FILTER lines EXCLUDE REGEX "^ *$")
  list(LENGTH lines count)
  if(NOT count EQUAL rows)
    message(FATAL_ERROR "data/imbe/${name} has ${count} rows, ${rows} expected")
  endif()
  set(body "")
  set(row 0)
  foreach(line IN LISTS lines)
    math(EXPR row "${row} + 1")
    string(STRIP "${line}" line)
    string(REPLACE " " ";" numbers "${line}")
    list(LENGTH numbers n)
    if(NOT n EQUAL columns)
      message(FATAL_ERROR "data/imbe/${name} row ${row} has ${n} numbers, ${columns} expected")
    endif()
    foreach(number IN LISTS numbers)
      if(NOT number MATCHES "${pattern}")
        message(FATAL_ERROR "data/imbe/${name} row ${row}: \"${number}\" is not a number of its kind")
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

set(whole "^[0-9]+$")
set(hex "^0x[0-9a-fA-F]+$")
set(decimal "^-?[0-9]+(\\.[0-9]+)?$")

imbe_rows(golay_parity.txt 1 12 ${hex} golay)
imbe_rows(hamming_checks.txt 1 4 ${hex} hamming)
imbe_rows(bit_order.txt 48 158 ${whole} bit_order)
imbe_rows(gain_levels.txt 1 64 ${decimal} gain_levels)
imbe_rows(gain_bits_steps.txt 48 10 ${decimal} gain_steps)
imbe_rows(block_lengths.txt 48 6 ${whole} block_lengths)
imbe_rows(higher_order_bits.txt 48 50 ${whole} higher_order)
imbe_rows(quantstep.txt 1 11 ${decimal} quantstep)
imbe_rows(standdev.txt 1 9 ${decimal} standdev)

# The one-row tables' braces become the array's own.
set(source "// Made from data/imbe by cmake/imbe_tables.cmake when the program is built.
#include \"src/listening/imbe/tables.h\"

namespace bw::imbe {

const std::array<std::uint16_t, 12> golay_parity{${golay}};

const std::array<std::uint16_t, 4> hamming_checks{${hamming}};

const std::array<std::array<std::uint8_t, 158>, 48> bit_order{{
    ${bit_order}}};

const std::array<double, 64> gain_levels{${gain_levels}};

const std::array<std::array<double, 10>, 48> gain_bits_steps{{
    ${gain_steps}}};

const std::array<std::array<std::uint8_t, 6>, 48> block_lengths{{
    ${block_lengths}}};

const std::array<std::array<std::uint8_t, 50>, 48> higher_order_bits{{
    ${higher_order}}};

const std::array<double, 11> quantstep{${quantstep}};

const std::array<double, 9> standdev{${standdev}};

}  // namespace bw::imbe
")

file(WRITE ${OUT}.new "${source}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
