# ReelMint: `make run` sets up, builds and starts the program; `make test`
# sets up, builds and runs every test; `make bench` runs the benchmarks.
BUILD ?= build
JOBS ?= $(shell nproc)
XVFB = xvfb-run -a -s "-screen 0 1920x1080x24"

.PHONY: all setup configure build run test test-unit test-web test-e2e bench clean

all: build

setup:
	@tools/setup.sh

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: setup build
	./$(BUILD)/reelmint

test: setup build
	@$(MAKE) --no-print-directory test-unit test-web test-e2e

test-unit:
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-web:
	npx vitest run --passWithNoTests

test-e2e:
	$(XVFB) node --test --test-concurrency=1 e2e/

bench: setup build
	@tools/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
