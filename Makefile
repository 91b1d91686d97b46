# A thin front over CMake: `make run` lists the bundled example,
# `make test` builds and runs every test.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all run test clean

all:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j

run: all
	cd examples && ../$(BUILD)/qlncl hello.c

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j4

clean:
	rm -rf $(BUILD) build-* examples/*.qln
