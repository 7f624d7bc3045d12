# Turns the assembled boot code into a C++ source with byte arrays, after checking that every
# block keeps to its place in the sector it is written into:
#   mbr.bin    446 bytes, code and messages within the first 271, the rest zero;
#   fat16.bin  a whole boot sector: EB 3C 90 "FreeDOS ", code at 62-509;
#   fat32.bin  a whole boot sector: EB 58 90 "FreeDOS ", code at 90-509;
#   both boot sectors: "KERNEL  SYS" at 497-507 and 55h AAh at 510-511.
# Usage: cmake -DINPUT_DIR=<dir with the .bin files> -DOUTPUT=<file.cpp> -P embed.cmake

function(read_block name expected_size out)
  file(READ ${INPUT_DIR}/${name}.bin hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  if(NOT size EQUAL expected_size)
    message(FATAL_ERROR "${name}: ${size} bytes, expected ${expected_size}")
  endif()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Checks the bytes [offset, offset + length of expected) of a hex string.
function(expect_bytes name hex offset expected_hex)
  string(LENGTH "${expected_hex}" length)
  math(EXPR start "${offset} * 2")
  string(SUBSTRING "${hex}" ${start} ${length} actual)
  if(NOT actual STREQUAL expected_hex)
    message(FATAL_ERROR "${name}: bytes at ${offset} are ${actual}, expected ${expected_hex}")
  endif()
endfunction()

read_block(mbr 446 mbr)
string(SUBSTRING "${mbr}" 542 -1 mbr_tail) # bytes 271-445
if(NOT mbr_tail MATCHES "^0*$")
  message(FATAL_ERROR "mbr: code or messages beyond byte 270")
endif()

set(freedos "46726565444f5320")           # "FreeDOS "
set(kernel_name "4b45524e454c202053595300") # "KERNEL  SYS", 0
read_block(fat16 512 fat16)
expect_bytes(fat16 "${fat16}" 0 "eb3c90${freedos}")
read_block(fat32 512 fat32)
expect_bytes(fat32 "${fat32}" 0 "eb5890${freedos}")
foreach(block fat16 fat32)
  expect_bytes(${block} "${${block}}" 497 "${kernel_name}")
  expect_bytes(${block} "${${block}}" 510 "55aa")
endforeach()

function(c_array name hex out)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  set(${out} "extern const std::uint8_t ${name}[];\nconst std::uint8_t ${name}[] = {\n    ${bytes}\n};\n" PARENT_SCOPE)
endfunction()

c_array(kMasterBootLoaderImage "${mbr}" mbr_array)
c_array(kFat16BootSectorImage "${fat16}" fat16_array)
c_array(kFat32BootSectorImage "${fat32}" fat32_array)
file(WRITE ${OUTPUT}.tmp
  "// Generated at build time from src/disk/boot/*.asm by embed.cmake; do not edit.\n"
  "#include <cstdint>\n\nnamespace disk::bootimages {\n\n"
  "${mbr_array}\n${fat16_array}\n${fat32_array}\n} // namespace disk::bootimages\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
