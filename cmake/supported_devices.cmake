# The supported-device table is compiled in from data/devices/supported-devices.tsv:
# read here at configure time (again whenever the file changes) and written as
# rows of a C++ initializer into the build tree, where
# src/device/supported_devices.cpp includes it. A file that does not hold the
# 46 maker rows and then the 10 second-brand rows stops the configuration, so
# that a bad edit is caught before anything builds.

set(KOVRA_SUPPORTED_DEVICES_TSV ${CMAKE_SOURCE_DIR}/data/devices/supported-devices.tsv)
set(KOVRA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(KOVRA_MAKER_ROWS 46)
set(KOVRA_SECOND_BRAND_ROWS 10)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KOVRA_SUPPORTED_DEVICES_TSV})

function(kovra_supported_devices_fail line_number text reason)
  message(FATAL_ERROR "${KOVRA_SUPPORTED_DEVICES_TSV}:${line_number}: ${reason}\n  ${text}")
endfunction()

function(kovra_generate_supported_devices)
  file(STRINGS ${KOVRA_SUPPORTED_DEVICES_TSV} lines)
  set(rows "")
  set(count 0)
  set(line_number 0)
  set(maker_vendor "")
  set(second_vendor "")
  math(EXPR expected "${KOVRA_MAKER_ROWS} + ${KOVRA_SECOND_BRAND_ROWS}")
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields field_count)
    if(field_count LESS 3)
      kovra_supported_devices_fail(${line_number} "${line}" "expected vendor, product and brand")
    endif()
    list(GET fields 0 vendor)
    list(GET fields 1 product)
    list(GET fields 2 brand)
    foreach(number IN ITEMS "${vendor}" "${product}")
      string(REGEX REPLACE "^0x0*" "" digits "${number}")
      string(LENGTH "${digits}" digit_count)
      if(NOT number MATCHES "^0x[0-9a-fA-F]+$" OR digit_count GREATER 8)
        kovra_supported_devices_fail(${line_number} "${line}" "\"${number}\" is not a 32-bit hexadecimal number")
      endif()
    endforeach()
    string(TOLOWER "${vendor}" vendor)
    if(count LESS KOVRA_MAKER_ROWS)
      if(maker_vendor STREQUAL "")
        set(maker_vendor "${vendor}")
      elseif(NOT vendor STREQUAL maker_vendor)
        kovra_supported_devices_fail(${line_number} "${line}"
          "the first ${KOVRA_MAKER_ROWS} rows must all have the maker's vendor ${maker_vendor}")
      endif()
    else()
      if(second_vendor STREQUAL "")
        set(second_vendor "${vendor}")
        if(vendor STREQUAL maker_vendor)
          kovra_supported_devices_fail(${line_number} "${line}"
            "the second brand's rows need a vendor other than the maker's")
        endif()
      elseif(NOT vendor STREQUAL second_vendor)
        kovra_supported_devices_fail(${line_number} "${line}"
          "the last ${KOVRA_SECOND_BRAND_ROWS} rows must all have the second brand's vendor ${second_vendor}")
      endif()
    endif()
    string(APPEND rows "    {${vendor}, ${product}},  // ${brand}\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "${KOVRA_SUPPORTED_DEVICES_TSV}: ${count} device rows, expected ${expected} "
      "(${KOVRA_MAKER_ROWS} of the maker, then ${KOVRA_SECOND_BRAND_ROWS} of the second brand)")
  endif()
  # Written only when the rows changed, so that a reconfigure rebuilds nothing.
  file(CONFIGURE OUTPUT ${KOVRA_GENERATED_DIR}/supported_devices.inc
    CONTENT "// Generated from data/devices/supported-devices.tsv; edit that file instead.\n${rows}")
endfunction()

kovra_generate_supported_devices()
target_include_directories(kovra_objects PRIVATE ${KOVRA_GENERATED_DIR})
