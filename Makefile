# Developer entry points; CI runs `make check` (.ci/run).
#
# make check: install what is missing, build the tree in BUILD (RelWithDebInfo,
# g++, warnings as errors) and once more for each type in CHECK_TYPES (default
# Release and Debug): Release with g++ as a packager builds it (warnings not
# errors) in BUILD-release, Debug with clang 16 (CLANG_TYPE, warnings as errors)
# in BUILD-debug-clang, so that two compilers pass the whole tree. Then it runs
# every test of each build, then each fuzzer for a bounded time (FUZZ_SECONDS,
# default 60, a fresh seed each run; FUZZ_SEED=N replays run N). One recipe runs
# these steps one after another, so `make -j check` keeps that order.
#
#   make check JOBS=6 CHECK_TYPES="Release Debug MinSizeRel"
#
# make install: builds the program in BUILD-release (Release) and installs it
# into PREFIX/bin (default /usr/local/bin), under DESTDIR when that is set.
#
#   make install PREFIX=$HOME/.local
#   DESTDIR=/tmp/stage make install
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CHECK_TYPES ?= Release Debug
FUZZ_BUILD ?= $(BUILD)-fuzz
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# ON or OFF sets ZARVO_WERROR for `make build`; left empty, the build keeps the
# value it was configured with (OFF in a new build directory).
WERROR ?=
# The compilers of `make build` (CMAKE_C_COMPILER, CMAKE_CXX_COMPILER); left
# empty, CMake's choice (g++ on Debian) or the one the build was configured with.
BUILD_CC ?=
BUILD_CXX ?=
# `make build` builds everything, or only TARGET.
TARGET ?=
# The check type built with clang; the others are built with the default compiler.
CLANG_TYPE ?= Debug
CLANG_CC ?= clang-16
CLANG_CXX ?= clang++-16

# In the shell loops over $$type: the build directory of an extra check type
# (BUILD-release, BUILD-debug-clang: a directory of its own for clang, as CMake
# keeps the compiler a directory was first configured with), and the settings
# that build it.
type_build = $(BUILD)-$$(echo $$type | tr A-Z a-z)$$(test $$type = '$(CLANG_TYPE)' && echo -clang)
type_settings = BUILD_TYPE=$$type $$(if test $$type = '$(CLANG_TYPE)'; \
  then echo 'WERROR=ON BUILD_CC=$(CLANG_CC) BUILD_CXX=$(CLANG_CXX)'; else echo WERROR=OFF; fi)

.PHONY: check deps build test install fuzz bench demo clean

check:
	$(MAKE) deps
	$(MAKE) build WERROR=ON
	for type in $(CHECK_TYPES); do \
	  $(MAKE) build BUILD=$(type_build) $(type_settings) || exit 1; \
	done
	$(MAKE) test
	for type in $(CHECK_TYPES); do $(MAKE) test BUILD=$(type_build) || exit 1; done
	$(MAKE) fuzz

deps:
	bash scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(strip $(if $(WERROR),-DZARVO_WERROR=$(WERROR)) \
	  $(if $(BUILD_CC),-DCMAKE_C_COMPILER=$(BUILD_CC)) $(if $(BUILD_CXX),-DCMAKE_CXX_COMPILER=$(BUILD_CXX)))
	cmake --build $(BUILD) -j $(JOBS) $(if $(TARGET),--target $(TARGET))

test:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The Release build of `make check` (BUILD-release), the program only, installed.
install:
	$(MAKE) build BUILD=$(BUILD)-release BUILD_TYPE=Release WERROR=OFF TARGET=zarvo-encoder
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD)-release --prefix '$(PREFIX)'

fuzz:
	FUZZ_BUILD=$(FUZZ_BUILD) JOBS=$(JOBS) bash scripts/run-fuzzers.sh

# The benchmarks need tools of their own (hyperfine, /usr/bin/time, ImageMagick),
# installed here rather than by `make check`.
bench:
	bash scripts/install-deps.sh --bench
	$(MAKE) build
	BUILD=$(BUILD) bash bench/run.sh

# The program on a bundled demo: a short master encoded as the Hugo episode of
# demo/site, on a copy of the site in BUILD/demo.
demo:
	$(MAKE) deps
	$(MAKE) build
	BUILD=$(BUILD) bash demo/run.sh

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
	for type in $(CHECK_TYPES); do rm -rf $(type_build); done
