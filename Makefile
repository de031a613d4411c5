# The two entry points of the README. Each installs what is missing, configures, builds and runs.
JOBS ?= $(shell nproc)
ARGS ?=
# A demo script of resources/demo by name (make run DEMO=tour); empty: the window or record.txt.
DEMO ?=

.PHONY: setup setup-test setup-bench run test build-dev build-release bench clean

# Each task installs only the packages it needs: the tests' and the benchmarks' are not needed to run.
setup:
	@scripts/setup run

setup-test:
	@scripts/setup run test

setup-bench:
	@scripts/setup run bench

build-dev: setup-test
	@echo "make: configuring and building everything with ASan and UBSan in build/dev"
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS)

build-release: setup-bench
	@echo "make: configuring and building everything, optimised, in build/release"
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

# Only the app and the stand-in server: the tests and benchmarks are not needed to run it.
run: setup
	@echo "make: building the app and the stand-in server in build/release (the first build takes about 5 minutes on 8 cores)"
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target vistrel vistrel-devserver
	@DEMO=$(DEMO) scripts/run $(ARGS)

test: build-dev
	@ctest --preset dev -j $(JOBS)

bench: build-release
	@scripts/bench

clean:
	rm -rf build
