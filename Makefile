# The two entry points of the README. Each installs what is missing, configures, builds and runs.
JOBS ?= $(shell nproc)
ARGS ?=
# A demo script of resources/demo by name (make run DEMO=tour); empty: the window or record.txt.
DEMO ?=

.PHONY: setup run test build-dev build-release bench clean

setup:
	@scripts/setup

build-dev: setup
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS)

build-release: setup
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

# Only the app and the stand-in server: the tests and benchmarks are not needed to run it.
run: setup
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target vistrel vistrel-devserver
	@DEMO=$(DEMO) scripts/run $(ARGS)

test: build-dev
	@ctest --preset dev -j $(JOBS)

bench: build-release
	@scripts/setup --bench
	@scripts/bench

clean:
	rm -rf build
