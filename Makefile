# A thin front over CMake: `make run` lists the bundled example,
# `make test` builds and runs every test.
BUILD ?= build
# The programs of the system (cupsd, lpadmin) found even where PATH leaves
# out the sbin directories, as su leaves a user's, or is not set at all.
PATH ?= /usr/local/bin:/usr/bin:/bin
export PATH := $(PATH):/usr/local/sbin:/usr/sbin:/sbin
CMAKE_FLAGS ?=

FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local

.PHONY: all run test test-clang test-scalar install deb bench sanitize fuzz clean

CONFIGURE = cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

all:
	$(CONFIGURE)
	cmake --build $(BUILD) -j

# Builds only the tool and its modules; qlncl ends with status 1 after a
# complete listing.
run:
	tools/deps build
	$(CONFIGURE)
	cmake --build $(BUILD) -j --target qlncl
	cd examples && ../$(BUILD)/qlncl hello.c; test $$? -eq 1
	@echo "listing: examples/hello.qln"

# Every skipped test is named after the run, with its reason.
test:
	tools/deps test
	$(MAKE) all
	ctest --test-dir $(BUILD) --output-on-failure -j4; status=$$?; tools/skipped $(BUILD); exit $$status

# The tests again, built with clang, and built with the plain twins of
# the SSE2 paths, each in a tree of its own.
test-clang:
	tools/deps ci
	$(MAKE) test BUILD=build-clang CMAKE_FLAGS=-DCMAKE_CXX_COMPILER=clang++

test-scalar:
	$(MAKE) test BUILD=build-scalar CMAKE_FLAGS=-DCMAKE_CXX_FLAGS=-U__SSE2__

# Installs bin/qlncl and share/man/man1/qlncl.1 under DESTDIR/PREFIX.
install: all
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same files, in build/; its Depends come from
# dpkg-shlibdeps (dpkg-dev), and packaging fails without it.
deb:
	tools/deps deb
	$(MAKE) all
	cd $(BUILD) && cpack -G DEB

# Times qlncl against its peers on generated inputs; see bench/README.md.
bench:
	tools/deps bench
	$(MAKE) all
	cmake --build $(BUILD) -j --target qlncl_gen
	bench/run.sh
	bench/sheets.sh
	if [ "$$(id -u)" = 0 ]; then bench/print.sh; else echo "bench: bench/print.sh left out: its scheduler needs root"; fi

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQLNCL_SANITIZE=ON
	cmake --build build-sanitize -j
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 ctest --test-dir build-sanitize \
	  --output-on-failure -j4; status=$$?; tools/skipped build-sanitize; exit $$status

# Fuzzes the listing composition for FUZZ_SECONDS; needs clang.
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQLNCL_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build build-fuzz -j --target listing_fuzz
	mkdir -p build-fuzz/corpus
	build-fuzz/listing_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 build-fuzz/corpus fuzz/corpus

clean:
	rm -rf $(BUILD) build-* examples/*.qln
