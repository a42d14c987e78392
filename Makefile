# zymc — build, test, demo and benchmark entry points.
JOBS ?= $(shell nproc)
BUILD ?= build
RELEASE_BUILD ?= build-release

.PHONY: all deps build test demo bench fuzz clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZYMC_SANITIZE=ON

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	bash scripts/demo $(BUILD)/zymc

$(RELEASE_BUILD)/build.ninja:
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYMC_BENCH=ON

bench: deps $(RELEASE_BUILD)/build.ninja
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	bash bench/run $(RELEASE_BUILD)

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD)
