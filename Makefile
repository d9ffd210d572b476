# The two set-up commands: `make run` and `make test`. Both install missing
# Debian packages, configure and build.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps configure clean fuzz

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then cmake -S . -B $(BUILD) -G Ninja; fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/emu/velk-emu $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# The fuzz targets built with clang and libFuzzer in $(FUZZ_BUILD), each run
# for FUZZ_SECONDS with FUZZ_WORKERS processes; the corpus stays in
# $(BUILD)/fuzz-corpus (see README: a longer campaign).
FUZZ_BUILD ?= $(BUILD)/fuzz-clang
FUZZ_SECONDS ?= 120
FUZZ_WORKERS ?= 1
fuzz: deps
	@if [ ! -f $(FUZZ_BUILD)/build.ninja ]; then \
	  CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DVELK_FUZZ=ON; fi
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target velk_fuzz
	scripts/run-fuzz $(FUZZ_BUILD) $(BUILD)/fuzz-corpus $(FUZZ_SECONDS) $(FUZZ_WORKERS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD)
