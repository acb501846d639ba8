# ReelMint: `make run` sets up, builds and starts the program; `make test`
# sets up, builds and runs every test; `make bench` runs the benchmarks.
BUILD ?= build
JOBS ?= $(shell nproc)
XVFB = xvfb-run -a -s "-screen 0 1920x1080x24"
# The tests run a build of their own whose maker's web service is a stand-in
# on the loopback address (the end-to-end tests serve it there); it is built
# without debug information, at a lighter optimisation and without the
# benchmarks: a third of the compile time and a twentieth of the disk.
TEST_BUILD ?= build-test
TEST_SERVICE_URL ?= http://127.0.0.1:38417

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

test: setup
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" \
	  -DREELMINT_BENCHMARKS=OFF -DCONTENT_SERVICE_BASE_URL=$(TEST_SERVICE_URL) >/dev/null
	@cmake --build $(TEST_BUILD) -j$(JOBS)
	@$(MAKE) --no-print-directory test-unit test-web test-e2e BUILD=$(TEST_BUILD)

test-unit:
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-web:
	npx tsc --noEmit -p .
	npm run --silent lint
	npx vitest run --passWithNoTests

test-e2e:
	REELMINT_BINARY=$(abspath $(BUILD))/reelmint $(XVFB) node --test --test-concurrency=1 --test-timeout=1200000 e2e/

bench: setup build
	@tools/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
