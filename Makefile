# Tallyvane: one entry for building, running, testing and measuring.
# `make run` and `make test` install what is missing first (Debian packages, npm ci).

FUZZ_RUNS ?= 200000
FUZZ_RUNS_CI ?= 4000
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# ON builds `tallyvane` so that WebKitWebDriver may drive it when started with
# --automation; the desktop end-to-end test in `make test` needs that.
AUTOMATION ?= OFF

# One build folder per configuration, so that going from one command to another rebuilds
# nothing: host/build for `make run` and `make install`, host/build-automation for
# `make test` (and `make host AUTOMATION=ON`), host/build-bench for `make bench`.
HOST_BUILD ?= host/build$(if $(filter ON,$(AUTOMATION)),-automation)
BENCH_BUILD ?= host/build-bench
# Host tests and fuzz targets under AddressSanitizer and UndefinedBehaviorSanitizer (clang).
SANITIZE_BUILD ?= host/build-sanitize

.PHONY: setup ui host run install test bench bench-configure bench-host bench-ui bench-desktop clean host-sanitize test-sanitize fuzz fuzz-run

setup:
	tools/setup.sh

ui: setup
	cd ui && npm run build

host: ui
	cmake -S host -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=Release -DTALLYVANE_AUTOMATION=$(AUTOMATION) $(CMAKE_FLAGS)
	cmake --build $(HOST_BUILD) -j $(JOBS)

run: host
	$(HOST_BUILD)/app/tallyvane

# The executable, its launcher entry and icon; PREFIX defaults to /usr/local.
install: host
	cmake --install $(HOST_BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# Unit tests run under a zone east and one west of UTC: no date may depend on it.
test: AUTOMATION = ON
test: host
	cd ui && npm run check
	cd ui && TZ=Europe/Berlin npx vitest run --project unit --passWithNoTests
	cd ui && TZ=America/Los_Angeles npx vitest run --project unit --passWithNoTests
	cd ui && npx vitest run --project browser
	ctest --test-dir $(HOST_BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitize
	$(MAKE) fuzz-run FUZZ_RUNS=$(FUZZ_RUNS_CI)

host-sanitize: setup
	CC=clang CXX=clang++ cmake -S host -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="-O1 -g1" -DTALLYVANE_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) \
	  --target tallyvane_tests tallyvane_fuzz_intake tallyvane_fuzz_serve_asset

test-sanitize: host-sanitize
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Each fuzz target runs a fixed number of inputs from the committed seeds; new inputs go
# to a scratch corpus in the build folder.
fuzz: host-sanitize
	$(MAKE) fuzz-run

fuzz-run:
	@for target in intake serve_asset; do \
	  mkdir -p $(SANITIZE_BUILD)/corpus/$$target; \
	  log=$(SANITIZE_BUILD)/fuzz-$$target.log; \
	  if $(SANITIZE_BUILD)/tallyvane_fuzz_$$target -runs=$(FUZZ_RUNS) -seed=1 -max_len=4096 \
	      $(SANITIZE_BUILD)/corpus/$$target host/fuzz/corpus/$$target >$$log 2>&1; then \
	    echo "fuzz $$target: $$(tail -n 1 $$log)"; \
	  else grep -v 'wrong bridge key' $$log | tail -n 60; exit 1; fi; \
	done

bench: bench-host bench-ui bench-desktop

# The benchmarks measure the app as `make run` builds it: no automation.
bench-configure: ui
	cmake -S host -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTALLYVANE_BENCH=ON -DTALLYVANE_AUTOMATION=OFF $(CMAKE_FLAGS)

bench-host: bench-configure
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target tallyvane_bench
	$(BENCH_BUILD)/tallyvane_bench

# The desktop app against MiniBrowser on the same interface: start, memory, round trips, size.
bench-desktop: bench-configure
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target bench_desktop

# Interface benchmarks: ui/bench/*.bench.ts print their figures; they assert nothing.
bench-ui: ui
	cd ui && npx vitest run --project bench --passWithNoTests --reporter=verbose

clean:
	rm -rf $(sort host/build host/build-automation $(HOST_BUILD) $(BENCH_BUILD) $(SANITIZE_BUILD)) ui/build ui/.svelte-kit
