# Top-level commands. `make test` builds and runs every test; `make run` builds only
# the server and the demo data writer, then starts the demo shard.
JOBS ?= $(shell nproc)
BUILD ?= build

# Players and walk requests of the load run against a fresh shard.
LOAD_PLAYERS ?= 32
LOAD_STEPS ?= 80
# Players already walking while the others log in at once (0: none).
LOAD_WALKERS ?= 0

.PHONY: all deps configure build test test-asan bench bench-load run clean

all: build

deps:
	@./tools/ensure-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench:
	@ORV_NEED_BENCH=1 ./tools/ensure-deps.sh
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DORV_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/orvalde_bench
	./tools/bench-load.sh build-bench $(LOAD_PLAYERS) $(LOAD_STEPS) $(LOAD_WALKERS)

bench-load: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j $(JOBS) --target orvalde orvalde-load orvalde-mkdata
	./tools/bench-load.sh build-bench $(LOAD_PLAYERS) $(LOAD_STEPS) $(LOAD_WALKERS)

run: configure
	cmake --build $(BUILD) -j $(JOBS) --target orvalde orvalde-mkdata
	@./tools/run-demo.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-bench
