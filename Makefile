# Developer entry points; CI runs `make check` (.ci/run).
#
# make check: install what is missing, build the tree in BUILD (RelWithDebInfo,
# warnings as errors) and once more for each type in CHECK_TYPES as a packager
# builds it (default Release and Debug, in BUILD-release and BUILD-debug,
# warnings not errors), run every test of each build, then run each fuzzer for a bounded time (FUZZ_SECONDS,
# default 60, a fresh seed each run; FUZZ_SEED=N replays run N). One recipe runs
# these steps one after another, so `make -j check` keeps that order.
#
#   make check JOBS=6 CHECK_TYPES="Release Debug MinSizeRel"
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CHECK_TYPES ?= Release Debug
FUZZ_BUILD ?= $(BUILD)-fuzz
JOBS ?= $(shell nproc)
# ON or OFF sets ZARVO_WERROR for `make build`; left empty, the build keeps the
# value it was configured with (OFF in a new build directory).
WERROR ?=

# The build directory of an extra check type: BUILD-release, BUILD-debug, ...
type_build = $(BUILD)-$$(echo $$type | tr A-Z a-z)

.PHONY: check deps build test fuzz bench demo clean

check:
	$(MAKE) deps
	$(MAKE) build WERROR=ON
	for type in $(CHECK_TYPES); do \
	  $(MAKE) build BUILD=$(type_build) BUILD_TYPE=$$type WERROR=OFF || exit 1; \
	done
	$(MAKE) test
	for type in $(CHECK_TYPES); do $(MAKE) test BUILD=$(type_build) || exit 1; done
	$(MAKE) fuzz

deps:
	bash scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(if $(WERROR),-DZARVO_WERROR=$(WERROR))
	cmake --build $(BUILD) -j $(JOBS)

test:
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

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
