# Tallyvane: one entry for building, running, testing and measuring.
# `make run` and `make test` install what is missing first (Debian packages, npm ci).

HOST_BUILD ?= host/build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: setup ui host run test bench bench-host bench-ui clean

setup:
	tools/setup.sh

ui: setup
	cd ui && npm run build

host: ui
	cmake -S host -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(HOST_BUILD) -j $(JOBS)

run: host
	node ui/scripts/spa-server.js ui/build

# Unit tests run under a zone east and one west of UTC: no date may depend on it.
test: host
	cd ui && npm run check
	cd ui && TZ=Europe/Berlin npx vitest run --project unit --passWithNoTests
	cd ui && TZ=America/Los_Angeles npx vitest run --project unit --passWithNoTests
	cd ui && npx vitest run --project browser
	ctest --test-dir $(HOST_BUILD) --output-on-failure -j $(JOBS)

bench: bench-host bench-ui

bench-host: ui
	cmake -S host -B $(HOST_BUILD) -DCMAKE_BUILD_TYPE=Release -DTALLYVANE_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(HOST_BUILD) -j $(JOBS)
	$(HOST_BUILD)/tallyvane_bench

# Interface benchmarks: ui/bench/*.bench.ts print their figures; they assert nothing.
bench-ui: ui
	cd ui && npx vitest run --project bench --passWithNoTests --reporter=verbose

clean:
	rm -rf $(HOST_BUILD) ui/build ui/.svelte-kit
