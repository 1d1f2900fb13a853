# The front door. README.md describes the commands.

# What the containers carry. Without a firmware image the file can harm no machine.
BIOS ?= $(wildcard payload/bios.fd)
EC ?= $(wildcard payload/ec.bin)
INI ?= payload/platform.ini
CER ?= payload/bioscer.bin
CR2 ?=

FUZZ_SECONDS ?= 50

BUILD_PACKAGES := cmake ninja-build g++ g++-mingw-w64-x86-64-win32
QEMU_PACKAGES := qemu-system-x86 ovmf mtools

# $(call build,PRESET,TARGETS)
build = { test -f build/$(1)/build.ninja || cmake --preset $(1) >/dev/null; } && cmake --build build/$(1) --target $(2)

.NOTPARALLEL:
.PHONY: all images demo test fuzz bench lint format clean

all: images
	@build/release/pack build/blank.efi build/pemrox.efi "BIOSIMG=$(BIOS)" "INI_IMG=$(INI)" "EC_IMG_=$(EC)" \
	  "BIOSCER=$(CER)" "BIOSCR2=$(CR2)"
	@echo "build/pemrox.efi: firmware $(or $(BIOS),none), EC $(or $(EC),none), settings $(or $(INI),none)"

# build/blank.efi is the application file before the driver's containers are filled.
images:
	@tools/need-packages $(BUILD_PACKAGES)
	@$(call build,efi,driver launcher)
	@$(call build,release,pack)
	@build/release/pack build/efi/launcher.efi build/blank.efi DRV_IMG=build/efi/driver.efi

demo: images
	@tools/need-packages $(QEMU_PACKAGES)
	@$(call build,efi,ulvis)
	@$(call build,release,demo)
	@build/release/demo

test: images
	@tools/need-packages $(QEMU_PACKAGES) libgtest-dev libgmock-dev
	@$(call build,efi,all)
	@$(call build,release,demo)
	@$(call build,test,all)
	@ctest --test-dir build/test --parallel $$(nproc) --output-on-failure --no-tests=error

fuzz:
	@tools/need-packages $(BUILD_PACKAGES) clang libclang-rt-14-dev
	@$(call build,fuzz,all)
	@tests/fuzz/run build/fuzz $(FUZZ_SECONDS)

bench:
	@tools/need-packages $(BUILD_PACKAGES) flashrom
	@$(call build,release,bench)
	@build/release/bench

SOURCES = $(shell find bench driver include launcher platform sim tests tools -name '*.cpp' -o -name '*.h')

lint:
	@tools/need-packages $(BUILD_PACKAGES) clang-format clang-tidy libclang-rt-14-dev
	@clang-format --dry-run --Werror $(SOURCES)
	@printf '%s\n' $(filter-out tests/% %.h,$(SOURCES)) | xargs -P $$(nproc) -I{} \
	  clang-tidy --quiet {} -- -std=c++20 -I. -fno-caret-diagnostics -DPROJECT_ROOT='"."'

format:
	@tools/need-packages clang-format
	@clang-format -i $(SOURCES)

clean:
	rm -rf build
