# make check: install what is missing, configure, build and run every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: check deps build test bench clean

check: deps build test

deps:
	bash scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	bash bench/run.sh

clean:
	rm -rf $(BUILD)
