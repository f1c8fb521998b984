BUILD ?= build
CONFIG ?= RelWithDebInfo

.PHONY: all build run test bench package
all: build

build:
	@scripts/bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CONFIG) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD)

run: build
	@scripts/run $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

package: build
	@cd $(BUILD) && cpack
