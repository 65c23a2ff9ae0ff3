# Every target installs the Debian packages it needs first, so a fresh machine needs only `make test`.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
# Empty: each target fuzzes for FUZZ_SECONDS. A number: each target runs that many inputs from
# seed 1 (the same run every time), still capped by FUZZ_SECONDS.
FUZZ_RUNS ?=
BUILD_TYPE ?= RelWithDebInfo

DEBS_BUILD := cmake g++ make pkg-config libgdal-dev libgeotiff-dev libtiff-dev libopenjp2-7-dev \
              libgtest-dev libgmock-dev libbenchmark-dev
DEBS_TOOLS := gdal-bin libopenjp2-tools geotiff-bin libtiff-tools python3-gdal proj-bin gdal-data proj-data
DEBS_FUZZ  := clang
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

define install_missing
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
endef

.PHONY: all deps deps-fuzz build test test-sanitize fuzz bench demo clean

all: build

deps:
	$(call install_missing,$(DEBS_BUILD) $(DEBS_TOOLS))

deps-fuzz: deps
	$(call install_missing,$(DEBS_FUZZ))

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build build -j $(JOBS)

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSARVO_SANITIZE=ON -DSARVO_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

fuzz: deps-fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSARVO_FUZZ=ON -DSARVO_TESTS=OFF -DSARVO_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)
	@bash scripts/run-fuzzers.sh build-fuzz/fuzzers fuzz/corpus $(FUZZ_SECONDS) $(FUZZ_RUNS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSARVO_TESTS=ON
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

demo: build
	@bash scripts/demo.sh build

clean:
	rm -rf build build-sanitize build-fuzz build-bench
