# Only the shipped sources guide the fuzzer. The volume search is linked in, as a launcher's run is slow.
add_library(volume_search OBJECT launcher/firmware_volume.cpp)
foreach(shipped platform driver volume_search)
  target_compile_options(${shipped} PRIVATE -O2 -fsanitize=fuzzer-no-link)
endforeach()

add_executable(fuzz tests/fuzz/fuzz.cpp tests/support/rig.cpp)
target_compile_options(fuzz PRIVATE -O1)
target_link_libraries(fuzz sim support volume_search)
target_link_options(fuzz PRIVATE -fsanitize=fuzzer)
