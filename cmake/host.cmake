# What runs on Linux: the packer, and the shipped sources on the simulated machine.

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()

if(PEMROX_PRESET STREQUAL "release")
  add_compile_options(-O2)
  # The benchmark measures the project's own memory routines.
  set(OWN_RUNTIME platform/runtime.cpp)
else()
  set(SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(-g1 -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS ${SANITIZERS})
  add_link_options(${SANITIZERS})
endif()

# Launcher and driver each become a library with its own copy of the platform layer, as in their images.
add_library(platform OBJECT ${PLATFORM_SOURCES} ${OWN_RUNTIME})
add_library(driver SHARED ${DRIVER_SOURCES})
add_library(launcher SHARED ${LAUNCHER_SOURCES})
foreach(image driver launcher)
  target_link_libraries(${image} PRIVATE platform)
  target_link_options(${image} PRIVATE
    "LINKER:-Bsymbolic,-z,now,-z,norelro,--version-script,${PROJECT_SOURCE_DIR}/sim/host/exports.map")
endforeach()
foreach(shipped platform driver launcher)
  target_compile_options(${shipped} PRIVATE ${FREESTANDING} -O2 -fno-semantic-interposition)
endforeach()

file(GLOB SIM_SOURCES CONFIGURE_DEPENDS sim/host/*.cpp)
add_library(sim OBJECT sim/model.cpp ${SIM_SOURCES})
target_compile_options(sim PRIVATE -O2)
# The machine finds the two libraries' symbols by name, so the linker sees no use of them.
target_link_libraries(sim PUBLIC -Wl,--no-as-needed driver launcher)

add_library(support STATIC tests/support/builders.cpp tests/support/files.cpp tests/qemu/vm.cpp
                           platform/format.cpp platform/memory.cpp)
target_compile_options(support PRIVATE -O2)
target_compile_definitions(support PRIVATE PROJECT_ROOT="${PROJECT_SOURCE_DIR}")

if(PEMROX_PRESET STREQUAL "release")
  add_executable(pack tools/pack.cpp tools/warnings.cpp platform/format.cpp platform/memory.cpp)
  add_executable(demo tests/qemu/demo.cpp)
  target_link_libraries(demo support)
  add_executable(bench bench/bench.cpp tests/support/rig.cpp)
  target_link_libraries(bench sim support)
else()
  include(cmake/${PEMROX_PRESET}.cmake)
endif()
