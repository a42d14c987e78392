# zymc — build, test, demo, install and benchmark entry points.
JOBS ?= $(shell nproc)
BUILD ?= build
RELEASE_BUILD ?= build-release
# The release binary alone (no tests, no benchmarks): what `make demo` runs and
# `make install` copies.
ZYMC_BUILD ?= build-zymc
PREFIX ?= /usr/local
DESTDIR ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_LARGE_SECONDS ?= 120
FUZZ_JOBS ?= 3
FUZZ_TARGET ?= fuzz_parse_document

.PHONY: all deps build-deps build test zymc demo install bench fuzz fuzz-deps clean

all: build

deps:
	@bash scripts/install-deps

build-deps:
	@bash scripts/install-deps --build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYMC_SANITIZE=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

$(ZYMC_BUILD)/build.ninja:
	cmake -S . -B $(ZYMC_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYMC_TESTS=OFF -DZYMC_BENCH=OFF

zymc: build-deps $(ZYMC_BUILD)/build.ninja
	cmake --build $(ZYMC_BUILD) -j $(JOBS) --target zymc

demo: zymc
	bash scripts/demo $(ZYMC_BUILD)/zymc

# Copies the release binary to $(DESTDIR)$(PREFIX)/bin.
install: zymc
	DESTDIR="$(DESTDIR)" cmake --install $(ZYMC_BUILD) --prefix "$(PREFIX)"

$(RELEASE_BUILD)/build.ninja:
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYMC_BENCH=ON

bench: deps $(RELEASE_BUILD)/build.ninja
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	bash bench/run $(RELEASE_BUILD)

# libFuzzer over the document parser and the formatter (FUZZ_TARGET=fuzz_parse_events for
# the Markdown layer): a clang build with coverage instrumentation and ASan/UBSan,
# FUZZ_JOBS processes for FUZZ_SECONDS on inputs up to 16 KB, then for FUZZ_LARGE_SECONDS
# on inputs up to 1 MB (slow paths).
$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYMC_FUZZ=ON -DZYMC_TESTS=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"

fuzz-deps:
	@bash scripts/install-deps --fuzz

fuzz: fuzz-deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_parse_document fuzz_parse_events
	bash fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGET) $(FUZZ_LARGE_SECONDS)

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(ZYMC_BUILD)
