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

# The project's own Node, when tools/setup.sh brought one (the machine's was
# older than the page's packages need), comes first for every command here.
export PATH := $(CURDIR)/.tools/node/bin:$(PATH)

# The commands of the test stages; each also has a target of its own below.
TEST_BUILD_STEPS = cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" -DREELMINT_BENCHMARKS=OFF \
  -DCONTENT_SERVICE_BASE_URL=$(TEST_SERVICE_URL) >/dev/null && cmake --build $(TEST_BUILD) -j$(JOBS)
CTEST = ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)
TSC = npx tsc --noEmit -p .
LINT = npm run --silent lint
VITEST = npx vitest run --passWithNoTests
E2E = REELMINT_BINARY=$(abspath $(BUILD))/reelmint $(XVFB) node --test --test-concurrency=1 --test-timeout=1200000 e2e/*.test.mjs

.PHONY: all setup configure build run test test-unit test-web test-tsc test-lint test-vitest test-e2e bench clean

all: build

setup:
	@tools/setup.sh

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: setup build
	./$(BUILD)/reelmint

# Every stage runs even when an earlier one failed; the run closes with one
# line per stage and fails when any did. Only a failed build stops it, since
# no test can run without the program.
test: BUILD = $(TEST_BUILD)
test: setup
	@tools/stages.sh --needed build '$(TEST_BUILD_STEPS)' \
	  ctest '$(CTEST)' tsc '$(TSC)' lint '$(LINT)' vitest '$(VITEST)' e2e '$(E2E)'

# One stage alone, against an existing build (make test-e2e BUILD=build-test).
test-unit:
	$(CTEST)

test-tsc:
	$(TSC)

test-lint:
	$(LINT)

test-vitest:
	$(VITEST)

test-web: test-tsc test-lint test-vitest

test-e2e:
	$(E2E)

bench: setup build
	@tools/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
