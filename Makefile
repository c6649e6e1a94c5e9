# The two commands an operator or developer needs: `make run` and `make test`.
# Both install what is missing (scripts/install-deps) before they build.

PRESET := $(if $(CI),ci,dev)
JOBS := $(shell nproc)

.PHONY: all deps build run run-logger test bench clean

all: build

deps:
	./scripts/install-deps

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

# The program keeps mytunes.log and mylog.log in its working directory: run/ here.
run: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target otbor
	mkdir -p run
	cd run && ../build/release/app/otbor $(ARGS)

# The temperature logger, for example ARGS="--list".
run-logger: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target otbor-logger
	./build/release/logger/otbor-logger $(ARGS)

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./bench/run-benchmarks build/release

clean:
	rm -rf build
