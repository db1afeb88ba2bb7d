# The front door: `make run` and `make test` install what is missing, build and go.
SHELL := /bin/bash
BUILD ?= build
DATA ?= $(BUILD)/data
JOBS ?= $(shell nproc)
PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev libxmp-dev zlib1g-dev \
            libgtest-dev libbenchmark-dev xvfb xauth ccache python3 python3-pil imagemagick zip \
            libpng-dev libfreetype-dev fonts-dejavu-core
# Not needed to build or run the show: yrd-capture uses ffmpeg for video files (make deps-optional).
OPTIONAL_PACKAGES := ffmpeg
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CMAKE_FLAGS ?=
# The test programs that hold threaded tests; only these are built under ThreadSanitizer.
TSAN_TARGETS := yrd_shell_tests yrd_platform_tests yrd_show_tests

.PHONY: all deps deps-optional build run test test-plain test-asan test-tsan bench clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		$(SUDO) apt-get update && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

deps-optional:
	@missing=$$(for p in $(OPTIONAL_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		$(SUDO) apt-get update && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The show reads system.xm and yrd.dat from its working directory. In the build's own data folder
# the default data set is made when a file is missing or the maker is newer than the archive; a
# folder of your own (DATA=...) gets it only when it holds neither file, so nothing of yours is
# overwritten.
run: build
	mkdir -p $(DATA)
	if [ "$(DATA)" = "$(BUILD)/data" ]; then \
		if [ ! -e $(DATA)/system.xm ] || [ ! -e $(DATA)/yrd.dat ] || \
		   [ $(BUILD)/yrd-make-data -nt $(DATA)/yrd.dat ]; then $(BUILD)/yrd-make-data $(DATA); fi; \
	elif [ ! -e $(DATA)/system.xm ] && [ ! -e $(DATA)/yrd.dat ]; then $(BUILD)/yrd-make-data $(DATA); fi
	cd $(DATA) && $(abspath $(BUILD))/yrd window

# The normal build, then AddressSanitizer + UndefinedBehaviorSanitizer over every test, then
# ThreadSanitizer over the tests that run threads (names containing "Threaded").
test: test-plain test-asan test-tsan

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(BUILD)-asan -G Ninja -DYRD_SANITIZE=address $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B $(BUILD)-tsan -G Ninja -DYRD_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build $(BUILD)-tsan -j $(JOBS) --target $(TSAN_TARGETS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(abspath tests/tsan.supp)" \
		ctest --test-dir $(BUILD)-tsan --output-on-failure -j $(JOBS) -R Threaded

bench: build
	for b in $(BUILD)/yrd-bench-*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan
