# The EFI images: the product, and the helpers that the tests run in QEMU.

# Interrupts use the stack below RSP, there is no stack-probe routine, and the stack is only 128 KiB.
add_compile_options(-O2 "$<$<COMPILE_LANGUAGE:CXX>:${FREESTANDING}>" -mno-red-zone -mno-stack-arg-probe -mcmodel=small -fno-stack-protector
                    -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-ident -Wstack-usage=16384)

# With equal alignments the containers have the same offset in memory as in the file.
add_link_options(-nostdlib -s "LINKER:--image-base,0,--dynamicbase,--nxcompat,--no-insert-timestamp"
                 "LINKER:--section-alignment,4096,--file-alignment,4096,--fatal-warnings")

add_library(platform OBJECT ${PLATFORM_SOURCES} platform/hardware.cpp platform/runtime.cpp)

set(APPLICATION 10)
set(BOOT_SERVICE_DRIVER 11)

function(add_efi_image name subsystem entry)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES SUFFIX .efi)
  target_link_libraries(${name} platform)
  target_link_options(${name} PRIVATE "LINKER:--subsystem,${subsystem},--entry,${entry}")
endfunction()

add_efi_image(driver ${BOOT_SERVICE_DRIVER} DriverEntryPoint ${DRIVER_SOURCES})
add_efi_image(launcher ${APPLICATION} _ModuleEntryPoint ${LAUNCHER_SOURCES})

enable_language(ASM)
add_efi_image(ulvis ${BOOT_SERVICE_DRIVER} EfiMain sim/model.cpp sim/smm/ulvis.cpp sim/smm/entry.S)
add_efi_image(frontend ${APPLICATION} EfiMain tests/qemu/front_end.cpp)
add_efi_image(me_utility ${APPLICATION} EfiMain tests/qemu/me_utility.cpp)
