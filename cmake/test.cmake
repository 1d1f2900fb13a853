enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB HOST_TESTS CONFIGURE_DEPENDS tests/host/*.cpp)
add_executable(host_tests ${HOST_TESTS} tests/support/rig.cpp)
target_link_libraries(host_tests sim support GTest::gmock_main)
target_precompile_headers(host_tests PRIVATE <gmock/gmock.h>)

file(GLOB QEMU_TESTS CONFIGURE_DEPENDS tests/qemu/*_test.cpp)
add_executable(qemu_tests ${QEMU_TESTS})
target_link_libraries(qemu_tests support GTest::gmock_main)

gtest_discover_tests(qemu_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 330)
gtest_discover_tests(host_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

add_test(NAME Demo COMMAND ${PROJECT_SOURCE_DIR}/build/release/demo)
set_tests_properties(Demo PROPERTIES TIMEOUT 180 COST 100)
