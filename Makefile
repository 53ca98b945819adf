# make check: install what is missing, configure, build, run every test, then run
# each fuzzer for a bounded time (FUZZ_SECONDS, default 60).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: check deps build test fuzz bench clean

check: deps build fuzz test

deps:
	bash scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

fuzz:
	bash scripts/run-fuzzers.sh

bench: build
	bash bench/run.sh

clean:
	rm -rf $(BUILD)
