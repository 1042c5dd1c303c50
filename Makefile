# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PACKAGE_BUILD ?= build-package

.PHONY: all deps configure build run test bench package package-test clean

all: build

deps:
	@bash tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) -DVX_PACKAGE_BUILD_DIR=$(abspath $(PACKAGE_BUILD)) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash tools/run-demo.sh $(BUILD)

# The suite includes the package test, so the package is built too.
test: build package
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build
	@bash tools/install-deps.sh --bench
	@bash bench/run-all.sh $(BUILD)

# The Debian package varnix_VERSION_ARCH.deb in $(PACKAGE_BUILD)/; PACKAGE_FLAGS adds CMake flags
# (the release's course server and trusted keys; a compiler launcher of CMAKE_FLAGS is kept).
PACKAGE_FLAGS ?= $(filter -DCMAKE_C_COMPILER_LAUNCHER=% -DCMAKE_CXX_COMPILER_LAUNCHER=%,$(CMAKE_FLAGS))
package: deps
	@bash tools/build-package.sh $(PACKAGE_BUILD) $(JOBS) $(PACKAGE_FLAGS)

# The package installed, used and removed in a clean Debian 12 root (as root).
package-test: build package
	@bash tools/package-test.sh $(PACKAGE_BUILD) $(BUILD)

clean:
	rm -rf $(BUILD) $(PACKAGE_BUILD)
