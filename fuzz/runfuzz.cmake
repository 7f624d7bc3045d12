# Builds the fuzz target with clang and runs it briefly from seeds made by mkfs.fat and mtools.
# -D SOURCE=<repository> -D BUILD=<folder> [-D SECONDS=n]
if(NOT SECONDS)
  set(SECONDS 20)
endif()
set(ENV{CC} clang)
set(ENV{CXX} clang++)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/fuzz/target -B ${BUILD} -G Ninja
                        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
                RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "configuring the fuzz target failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} -j 2 RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building the fuzz target failed")
endif()

# Seeds: the first 256 KiB of small FAT16 and FAT32 volumes holding a folder and a long name.
set(seeds ${BUILD}/seeds)
set(corpus ${BUILD}/corpus)
file(MAKE_DIRECTORY ${seeds} ${corpus})
set(ENV{MTOOLS_SKIP_CHECK} 1)
file(WRITE ${BUILD}/hello.txt "hello from the seed volume")
foreach(kind "16;8192;2" "32;36864;1")
  list(GET kind 0 bits)
  list(GET kind 1 blocks)
  list(GET kind 2 spc)
  set(image ${BUILD}/fat${bits}.img)
  file(REMOVE ${image})
  execute_process(COMMAND mkfs.fat -C -F ${bits} -s ${spc} --invariant ${image} ${blocks}
                  OUTPUT_QUIET RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "mkfs.fat failed")
  endif()
  execute_process(COMMAND mmd -i ${image} ::/freeDos)
  execute_process(COMMAND mcopy -i ${image} ${BUILD}/hello.txt "::/freeDos/A long name.txt")
  execute_process(COMMAND mcopy -i ${image} ${BUILD}/hello.txt ::/KERNEL.SYS)
  execute_process(COMMAND head -c 262144 ${image} OUTPUT_FILE ${seeds}/fat${bits}.seed)
endforeach()

execute_process(COMMAND ${BUILD}/fatview_fuzz -max_total_time=${SECONDS} -timeout=20
                        -max_len=262144 -rss_limit_mb=2048 -print_final_stats=1
                        ${corpus} ${seeds}
                RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "the FAT view fuzz target found a fault")
endif()
