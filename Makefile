# Convenience front end for the CMake build.
#
#   make            configure into build/ and build
#   make run        build, then run examples/tour.tcl against build/
#   make test       build, then run the test files with CTest
#   make asan       the same tests, built and run with ASan/UBSan/LSan in build-asan/
#   make bench      build, then run bench/run.tcl (when present); with
#                   CALLGRIND=1 also instructions per operation (valgrind)
#   make fuzz       build as make asan does, then run the fuzzer in tools/fuzz
#                   against it: SECONDS=60 SEED=1 JOBS=2 (programs at once)
#   make doc        the manual (doc/*.man) as nroff pages and HTML in build/doc
#   make install    install the package and the manual pages into $(DESTDIR)$(PREFIX)
#   make clean      remove build/ and build-asan/

PREFIX ?= /usr/local
DESTDIR ?=
TCLSH ?= tclsh
CMAKE ?= cmake
CTEST ?= ctest
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

BUILD_DIR := build
ASAN_DIR := build-asan
# Further options of every CMake configuration, e.g. -DQUARN_WERROR=ON.
CMAKE_ARGS ?=

# The fuzzer: how long it runs programs, its first seed, how many programs
# run at once (JOBS given on the command line, else 2), further options of
# tools/fuzz/fuzz.tcl.
SECONDS ?= 60
SEED ?= 1
FUZZ_JOBS := $(if $(filter command line,$(origin JOBS)),$(JOBS),2)
FUZZ_ARGS ?=

# make bench CALLGRIND=1: bench/run.tcl -callgrind; BENCH_ARGS: further options.
CALLGRIND ?=
BENCH_ARGS ?=

.PHONY: all build run test asan bench fuzz doc install clean

all: build

build:
	$(CMAKE) -S . -B $(BUILD_DIR) $(CMAKE_ARGS)
	$(CMAKE) --build $(BUILD_DIR) -j $(JOBS)

run: build
	QUARN_LIBDIR="$(CURDIR)/$(BUILD_DIR)" $(TCLSH) examples/tour.tcl

test: build
	cd $(BUILD_DIR) && $(CTEST) --output-on-failure -j $(JOBS)

asan:
	$(CMAKE) -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DQUARN_SANITIZE=ON $(CMAKE_ARGS)
	$(CMAKE) --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && $(CTEST) --output-on-failure -j $(JOBS)

bench: build
	@if [ -f bench/run.tcl ]; then \
		QUARN_LIBDIR="$(CURDIR)/$(BUILD_DIR)" $(TCLSH) bench/run.tcl \
			$(if $(CALLGRIND),-callgrind) $(BENCH_ARGS); \
	else \
		echo "bench/run.tcl not present: nothing to run"; \
	fi

fuzz:
	$(CMAKE) -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DQUARN_SANITIZE=ON $(CMAKE_ARGS)
	$(CMAKE) --build $(ASAN_DIR) -j $(JOBS)
	$(TCLSH) tools/fuzz/fuzz.tcl --build $(ASAN_DIR) --seconds $(SECONDS) \
		--seed $(SEED) --jobs $(FUZZ_JOBS) --out fuzz-out $(FUZZ_ARGS)

# The manual: nroff pages in $(DOC_DIR)/man/man{n,3}, HTML in $(DOC_DIR)/html.
DOC_DIR := $(BUILD_DIR)/doc
MANDIR ?= $(PREFIX)/share/man

doc:
	$(TCLSH) tools/mkdoc.tcl doc $(DOC_DIR)

install: build doc
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(BUILD_DIR) --prefix "$(PREFIX)"
	for section in n 3; do \
		install -d "$(DESTDIR)$(MANDIR)/man$$section" && \
		install -m 644 $(DOC_DIR)/man/man$$section/*.$$section "$(DESTDIR)$(MANDIR)/man$$section/" || exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
