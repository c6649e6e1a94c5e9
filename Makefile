# The two commands an operator or developer needs: `make run` and `make test`.
# Both install what is missing (scripts/install-deps) before they build.

PRESET := $(if $(CI),ci,dev)
JOBS := $(shell nproc)
# Where `make run` keeps the state file, the log and the alarm sound, as the menu entry does.
DIR ?= $(HOME)/otbor
RELEASE := build/release

# `make demo` keeps its own files apart from a real run: only a DIR given on make's
# command line moves them.
DEMO_DIR := $(if $(filter command line,$(origin DIR)),$(DIR),$(CURDIR)/build/demo)

.PHONY: all deps build run run-logger demo test sanitize bench package clean

all: build

deps:
	./scripts/install-deps

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

# The whole suite again under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer (build/sanitize); CI runs it after `make test`.
sanitize:
	$(MAKE) test PRESET=sanitize

# Builds the Release targets $(1) quietly: the output goes to build/release/build.log and
# is shown only when the build fails; when nothing changed, nothing is rebuilt.
define quiet_build
	@mkdir -p $(RELEASE)
	@{ [ -f $(RELEASE)/build.ninja ] || cmake --preset release; } > $(RELEASE)/build.log 2>&1 && \
	  cmake --build --preset release -j $(JOBS) --target $(1) >> $(RELEASE)/build.log 2>&1 || \
	  { cat $(RELEASE)/build.log; echo "Сборка не удалась, см. $(RELEASE)/build.log" >&2; exit 1; }
endef

run: deps
	$(call quiet_build,otbor)
	$(RELEASE)/app/otbor --dir "$(DIR)" $(ARGS)

# The four programs on a simulated column (scripts/demo); SCENARIO=cooling-failure,
# sensor-glitches, pressure-falling or pressure-rising for the others. The script takes
# the shell's place (exec): make hands a SIGTERM of its own to the process it started,
# and the script ends all four on it.
demo:
	@echo "Демонстрация на имитации колонны в каталоге $(DEMO_DIR) (другой: make demo DIR=…)"
	@./scripts/install-deps
	$(call quiet_build,otbor otbor-logger otbor-report otbor-sim)
	@exec ./scripts/demo $(RELEASE) "$(DEMO_DIR)" $(SCENARIO)

# The temperature logger, for example ARGS="--list".
run-logger: deps
	$(call quiet_build,otbor-logger)
	$(RELEASE)/logger/otbor-logger $(ARGS)

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./bench/run-benchmarks $(RELEASE)

# The Debian package, otbor_VERSION_ARCH.deb in build/release; a lintian warning fails it.
package: deps
	./scripts/install-deps --package
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	cd $(RELEASE) && cpack -G DEB
	lintian --fail-on error,warning $(RELEASE)/otbor_*.deb

clean:
	rm -rf build
