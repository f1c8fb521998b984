BUILD ?= build
CONFIG ?= RelWithDebInfo

.PHONY: all configure build run check test bench package windows
all: build

# What scripts/bootstrap installs: building and running the program, and for some targets
# (and what they build first) what those need besides.
BOOTSTRAP =
check test: BOOTSTRAP = --test
package: BOOTSTRAP = --package
bench: BOOTSTRAP = --bench

configure:
	@scripts/bootstrap $(BOOTSTRAP)
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CONFIG) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

# The program alone, with the screenshot tool that a run on a display of its own uses.
run: configure
	@cmake --build $(BUILD) --target VT-ZARN-ON screenshot
	@scripts/run $(BUILD)

# The edit-test loop: everything but the slow tests (the full heartbeat, the sanitizer build).
check: build
	@cd $(BUILD) && ctest --output-on-failure -j$$(nproc) -LE slow

test: build
	@cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

# The program beside the plain-Xlib floor, the Qt floor and a keep-awake peer, on a display of
# its own; a few minutes. Writes bench/RESULTS.md.
bench: build
	@cmake -S bench -B $(BUILD)/bench -G Ninja >/dev/null
	@cmake --build $(BUILD)/bench
	@python3 bench/run.py $(BUILD)

package: build
	@cd $(BUILD) && cpack

# The Windows program, cross-built, the zip a Windows user unpacks and the installer:
# build-windows/VT-ZARN-ON-<version>-win64.zip and VT-ZARN-ON-<version>-win64-setup.exe.
windows:
	@scripts/build-windows build-windows
	@cd build-windows && cpack
	@cmake --build build-windows --target installer >/dev/null
