# The front door: `make run` and `make test` install what is missing, build and go.
SHELL := /bin/bash
BUILD ?= build
# A folder holding the show's data (system.xm, yrd.dat); empty: the stand-in data in $(BUILD)/data.
DATA ?=
# Switches for `make run`, after "window": `make run ARGS=nosound`.
ARGS ?=
JOBS ?= $(shell nproc)
# What the show and its data tool need to build and run (the data tool draws its lettering with
# FreeType in the DejaVu fonts and writes PNG through libpng).
RUN_PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev libxmp-dev zlib1g-dev libpng-dev \
                libfreetype-dev fonts-dejavu-core
# What the tests and benchmarks need besides.
TEST_PACKAGES := libgtest-dev libbenchmark-dev xvfb xauth ccache python3 python3-pil imagemagick zip \
                 libopenmpt-dev
# Not needed to build or run the show: yrd-capture uses ffmpeg for video files (make deps-optional).
OPTIONAL_PACKAGES := ffmpeg
# The Windows build (make windows): mingw-w64, zlib for it, Wine to run the tests, GoogleTest's
# sources, dpkg-source to unpack the libraries' Debian sources (tools/cross/windows_libs.sh).
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64 libz-mingw-w64-dev \
                    wine64 wine googletest dpkg-dev cmake ninja-build xvfb xauth xdotool imagemagick python3-pil
WINDOWS_BUILD ?= $(BUILD)-windows
# The libFuzzer build (make fuzz): clang and its fuzzer runtime.
FUZZ_PACKAGES := clang libclang-rt-14-dev
# The web page (make web): emscripten builds it, Chromium runs its tests. Debian's nodejs may come
# without npm (the two are separate packages there); npm is installed when it is missing.
WEB_PACKAGES := emscripten nodejs chromium
WEB_BUILD ?= build-web
# The arm64 build (make arm64): Debian's cross compiler, qemu-user to run its tests, Pillow for the
# capture comparison; the arm64 libraries come from Debian's archive into a sysroot cached outside
# the clone (tools/cross/arm64_sysroot.sh, which needs dpkg-dev).
ARM64_PACKAGES := g++-aarch64-linux-gnu qemu-user dpkg-dev python3-pil
ARM64_BUILD ?= $(BUILD)-arm64
# The Linux packages (make dist-linux) and their tests: dpkg-dev (dpkg-shlibdeps), lintian, and
# what the installed show is watched with (Xvfb, xdotool, ImageMagick's import, Pillow).
DIST_PACKAGES := $(ARM64_PACKAGES) lintian xvfb xauth xdotool imagemagick
# Where the packages install the data set; the programs built for them fall back to it.
INSTALLED_DATA := /usr/share/games/yrd
# The page's "Source" link: by default the source archive `make web` puts beside the page.
WEB_SOURCE_LINK ?= yrd-source.tar.gz
PORT ?= 8000
# Seconds each fuzz target runs in `make fuzz`.
SECONDS ?= 60
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
CMAKE_FLAGS ?=
# The test programs that hold threaded tests; only these are built under ThreadSanitizer.
TSAN_TARGETS := yrd_shell_tests yrd_platform_tests yrd_show_tests

.PHONY: all deps deps-run deps-optional build run stills golden contact-sheet test test-fast test-plain test-asan test-tsan fuzz soak bench clean \
        deps-windows windows windows-data test-windows dist-windows \
        deps-web web serve dist-web test-wasm test-web bench-web \
        deps-arm64 arm64 test-arm64 deps-dist-linux dist-linux test-packages

all: build

# Installs the Debian packages of $(1) that are missing.
define install
	@installed=" $$(dpkg-query -W -f='$${Package} $${Status}\n' $(1) 2>/dev/null | \
		awk '/ install ok installed$$/ {printf "%s ", $$1}')"; \
	missing=$$(for p in $(1); do [[ "$$installed" == *" $$p "* ]] || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		$(SUDO) apt-get update && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	fi
endef

deps-run:
	$(call install,$(RUN_PACKAGES))

deps:
	$(call install,$(RUN_PACKAGES) $(TEST_PACKAGES))

deps-optional:
	$(call install,$(OPTIONAL_PACKAGES))

# What `make run` builds: the show, its data tool, and the capture and peek tools (a few files
# more), so the README's commands for them work after the first `make run`.
RUN_TARGETS := yrd yrd-make-data yrd-capture yrd-peek

# Configures once; a later configure (as `make test` does) picks up libraries installed since.
configure = cmake -S . -B "$(BUILD)" -G Ninja $(CMAKE_FLAGS)

build: deps
	$(configure)
	cmake --build "$(BUILD)" -j $(JOBS)

# The show, its data tool and the two tools beside it (yrd-capture, yrd-peek). The show reads system.xm and yrd.dat from its working
# directory: DATA names a folder of your own, used as it is and never written to; without it the
# show runs in $(BUILD)/data, where yrd-make-data writes the default data set when a file is
# missing or the tool is newer than the archive.
run: deps-run
	@[ -f "$(BUILD)/build.ninja" ] || $(configure)
	cmake --build "$(BUILD)" -j $(JOBS) --target $(RUN_TARGETS)
	@set -e; build="$$(cd "$(BUILD)" && pwd)"; data='$(subst ','\'',$(DATA))'; \
	if [ -n "$$data" ]; then \
		case "$$data" in "~") data="$$HOME";; "~/"*) data="$$HOME/$${data#\~/}";; esac; \
		if [ ! -d "$$data" ]; then echo "DATA: no folder $$data" >&2; exit 1; fi; \
	else \
		data="$$build/data"; mkdir -p "$$data"; \
		if [ ! -e "$$data/system.xm" ] || [ ! -e "$$data/yrd.dat" ] || \
		   [ "$$build/yrd-make-data" -nt "$$data/yrd.dat" ]; then \
			"$$build/yrd-make-data" "$$data"; \
		fi; \
	fi; \
	echo "cd \"$$data\" && \"$$build/yrd\" window $(ARGS)"; \
	cd "$$data" && "$$build/yrd" window $(ARGS)

# The README's gallery, docs/stills/: one frame per scene of the default data set, made again
# from a fresh copy of that data set (run it when the scenes or the data set change).
stills: deps-run
	@[ -f "$(BUILD)/build.ninja" ] || $(configure)
	cmake --build "$(BUILD)" -j $(JOBS) --target yrd-capture yrd-make-data
	rm -rf "$(BUILD)/stills-data" docs/stills
	"$(BUILD)/yrd-make-data" "$(BUILD)/stills-data"
	cd "$(BUILD)/stills-data" && "$(abspath $(BUILD))/yrd-capture" --stills "$(abspath docs/stills)/"

# tests/golden/frames.txt, the golden table of frames every build's tests check: the default data
# set's stills and a frame every two seconds, by hash (run it when pixels change on purpose, and
# say why in the commit).
golden: deps-run
	@[ -f "$(BUILD)/build.ninja" ] || $(configure)
	cmake --build "$(BUILD)" -j $(JOBS) --target yrd-golden-table show-data
	cd "$(BUILD)/data" && { ../tests/yrd-golden-table && ../tests/yrd-golden-table stills && \
		../tests/yrd-golden-table frames; } >"$(abspath tests/golden/frames.txt).part"
	mv tests/golden/frames.txt.part tests/golden/frames.txt

# docs/contact-sheet.jpg: the whole default show at a glance, one frame every 4 s (the picture
# band at a quarter of its size, each labelled with its time), from a fresh copy of the data set
# (run it with `make stills` when the scenes or the data set change).
contact-sheet: deps-run
	$(call install,imagemagick)
	@[ -f "$(BUILD)/build.ninja" ] || $(configure)
	cmake --build "$(BUILD)" -j $(JOBS) --target yrd-capture yrd-make-data
	rm -rf "$(BUILD)/sheet-data" "$(BUILD)/sheet-frames"
	"$(BUILD)/yrd-make-data" "$(BUILD)/sheet-data"
	cd "$(BUILD)/sheet-data" && "$(abspath $(BUILD))/yrd-capture" --fps 1 --band "$(abspath $(BUILD))/sheet-frames/"
	@set -e; cd "$(BUILD)/sheet-frames"; args=(); \
	for f in $$(ls [0-9]*.png | sort); do \
		n=$$((10#$${f%.png})); \
		if [ $$((n % 4)) -eq 0 ]; then args+=(-label "$$((n / 60)):$$(printf %02d $$((n % 60)))" "$$f"); fi; \
	done; \
	montage "$${args[@]}" -tile 8x -geometry 160x90+2+2 -background '#101014' -fill '#d0d0d8' \
		-font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -pointsize 11 -quality 90 "$(abspath docs)/contact-sheet.jpg"
	@echo "docs/contact-sheet.jpg"

# The normal build, then AddressSanitizer + UndefinedBehaviorSanitizer over every test, then
# ThreadSanitizer over the tests that run threads (names containing "Threaded"), then the portable
# build (no x86 fast path at all) over every test but the long damaged-data runs and the tier
# comparison, which has only one tier there, then the Windows build's tests under Wine, then the
# portable floors' tests in WebAssembly under node (at the wasm128 and the portable tier), then the
# web page in headless Chromium, then the arm64 build's tests under qemu-user, then the Linux
# packages (lintian, the arm64 package's files, the amd64 package installed, run and purged).
test: test-plain test-asan test-tsan test-portable test-windows test-wasm test-web test-arm64 test-packages

test-plain: build
	ctest --test-dir "$(BUILD)" --output-on-failure -j $(JOBS)

# The tests labelled fast in the plain build: everything but the slow unit tests and the tests
# that run the show's programs or other programs (labelled slow and tools, tests/CMakeLists.txt).
test-fast: build
	ctest --test-dir "$(BUILD)" --output-on-failure -j $(JOBS) -L fast

test-asan: deps
	cmake -S . -B "$(BUILD)-asan" -G Ninja -DYRD_SANITIZE=address $(CMAKE_FLAGS)
	cmake --build "$(BUILD)-asan" -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir "$(BUILD)-asan" --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B "$(BUILD)-tsan" -G Ninja -DYRD_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build "$(BUILD)-tsan" -j $(JOBS) --target $(TSAN_TARGETS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$$PWD/tests/tsan.supp" \
		ctest --test-dir "$(BUILD)-tsan" --output-on-failure -j $(JOBS) -R Threaded

test-portable: deps
	cmake -S . -B "$(BUILD)-portable" -G Ninja -DYRD_SIMD=OFF -DYRD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build "$(BUILD)-portable" -j $(JOBS)
	ctest --test-dir "$(BUILD)-portable" --output-on-failure -j $(JOBS) -E 'DamagedData|EveryTierCap'

# The long run: the live show built with ASan + UBSan plays the default data set for three loops of
# its song (3 x 224 s, and the loading) under SDL's dummy drivers, with no sanitizer report; its
# memory must stay flat within 1 MB (tests/soak.py says how it is measured).
SOAK_SECONDS ?= 700
soak: deps
	@[ -f "$(BUILD)/build.ninja" ] || $(configure)
	cmake --build "$(BUILD)" -j $(JOBS) --target yrd-make-data
	cmake -S . -B "$(BUILD)-asan" -G Ninja -DYRD_SANITIZE=address $(CMAKE_FLAGS)
	cmake --build "$(BUILD)-asan" -j $(JOBS) --target yrd
	rm -rf "$(BUILD)-asan/soak-data"
	"$(BUILD)/yrd-make-data" "$(BUILD)-asan/soak-data"
	python3 tests/soak.py --show "$(BUILD)-asan/yrd" --data "$(BUILD)-asan/soak-data" --seconds $(SOAK_SECONDS)

deps-windows:
	$(call install,$(WINDOWS_PACKAGES))

# 64-bit Windows programs in $(WINDOWS_BUILD): yrd.exe, yrd-capture.exe, yrd-peek.exe, each one
# file linked statically. SDL2, libxmp and libpng are built once per machine into a cache outside
# the clone (tools/cross/windows_libs.sh says where); later builds reuse them.
windows_prefixes = $$(bash tools/cross/windows_libs.sh | paste -sd';')
windows: deps-windows
	@set -e; prefixes=$(windows_prefixes); \
	cmake -S . -B "$(WINDOWS_BUILD)" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(abspath tools/cross/mingw64.cmake)" \
		-DYRD_WINDOWS_PREFIXES="$$prefixes" -DYRD_NATIVE_BUILD="$(abspath $(BUILD))"
	cmake --build "$(WINDOWS_BUILD)" -j $(JOBS) --target yrd yrd-capture yrd-peek

# The default data set and the native capture, which the Windows and arm64 tests, the zip and the
# Linux packages take.
windows-data: deps-run
	@[ -f "$(BUILD)/build.ninja" ] || $(configure)
	cmake --build "$(BUILD)" -j $(JOBS) --target show-data yrd-capture

# The Windows test programs and the programs end to end, under Wine (tools/cross/wine_ctest.sh).
test-windows: windows windows-data
	cmake --build "$(WINDOWS_BUILD)" -j $(JOBS)
	tools/cross/wine_ctest.sh "$(WINDOWS_BUILD)" -j $(JOBS)

# The zip for Windows users: dist/yrd-windows-x86_64.zip, the same bytes from the same inputs.
dist-windows: windows windows-data
	python3 tools/cross/dist_windows.py --build "$(WINDOWS_BUILD)" --data "$(BUILD)/data" \
		--prefixes "$(windows_prefixes)" --out dist/yrd-windows-x86_64.zip

# Every fuzz target (fuzz/) built with clang, libFuzzer, ASan and UBSan in $(BUILD)-fuzz, then run
# for SECONDS each, one after the other: one line per target (executions, rate, coverage,
# findings). `make fuzz SECONDS=1500` reaches the long run of docs/reliability.md.
fuzz: deps
	$(call install,$(FUZZ_PACKAGES))
	CC=clang CXX=clang++ cmake -S . -B "$(BUILD)-fuzz" -G Ninja -DYRD_FUZZ=ON -DYRD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build "$(BUILD)-fuzz" -j $(JOBS) --target yrd-fuzz-all
	python3 fuzz/run_fuzz.py --build "$(BUILD)-fuzz" --seconds $(SECONDS)

# Every benchmark in turn, then the rows of the performance table they printed, gathered.
bench: build
	@rm -f "$(BUILD)/bench/table.txt"
	@for b in "$(BUILD)"/bench/yrd-bench-*; do echo "== $$b"; "$$b" | tee -a "$(BUILD)/bench/table.txt"; done
	@echo "== the performance table (README and docs/performance.md, Performance)"
	@echo "| what | measured | target |"
	@echo "|---|---|---|"
	@awk '/^frame copies per frame, medians/ {tiers = 1} /^$$/ {tiers = 0} !tiers && /^\| /' "$(BUILD)/bench/table.txt"
	@echo "== the widest tier beside the portable code (docs/performance.md, Tiers)"
	@awk '/^frame copies per frame, medians/ {tiers = 1; next} /^$$/ {tiers = 0} tiers' "$(BUILD)/bench/table.txt"

clean:
	rm -rf "$(BUILD)" "$(BUILD)-asan" "$(BUILD)-tsan" "$(BUILD)-fuzz" "$(BUILD)-portable" "$(WINDOWS_BUILD)" "$(WEB_BUILD)" "$(WEB_BUILD)-simd" "$(WASM_TESTS)" \
		"$(ARM64_BUILD)" "$(BUILD)-dist-amd64" "$(BUILD)-dist-arm64"

deps-web:
	$(call install,$(WEB_PACKAGES))
	@command -v npm >/dev/null || { $(SUDO) apt-get update && \
		DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends npm; }

# The page in $(WEB_BUILD)/site: index.html, page.js, the show (yrd.js, yrd.wasm), its test entry
# (yrd-still.js, .wasm: index.html?at=...) and benchmark (yrd-bench-show.js, .wasm:
# index.html?bench), each also built with WebAssembly's vectors in $(WEB_BUILD)-simd (yrd-simd.js,
# yrd-simd.wasm ...: the page loads those where the browser has the vectors), the data (DATA,
# else the default data set of the native build)
# and the source archive. SDL2, libxmp and zlib for the browser come from Debian's source
# packages, built once per machine (tools/cross/web_libs.sh).
web: deps-web deps-run
	@[ -f "$(BUILD)/build.ninja" ] || $(configure)
	cmake --build "$(BUILD)" -j $(JOBS) --target yrd-make-data
	@set -e; libs=$$(tools/cross/web_libs.sh | paste -sd ';'); \
	export NODE_PATH=/usr/share/nodejs; \
	[ -f "$(WEB_BUILD)/build.ninja" ] || emcmake cmake -S web -B "$(WEB_BUILD)" -G Ninja -DYRD_WEB_PREFIXES="$$libs"; \
	[ -f "$(WEB_BUILD)-simd/build.ninja" ] || \
		emcmake cmake -S web -B "$(WEB_BUILD)-simd" -G Ninja -DYRD_WEB_PREFIXES="$$libs" -DYRD_WEB_SIMD=ON; \
	cmake --build "$(WEB_BUILD)" -j $(JOBS); \
	cmake --build "$(WEB_BUILD)-simd" -j $(JOBS)
	@set -e; site="$(WEB_BUILD)/site"; rm -rf "$$site"; mkdir -p "$$site"; \
	for p in yrd yrd-still yrd-bench-show; do \
		cp "$(WEB_BUILD)/$$p.js" "$(WEB_BUILD)/$$p.wasm" "$$site"/; \
		cp "$(WEB_BUILD)-simd/$$p-simd.js" "$(WEB_BUILD)-simd/$$p-simd.wasm" "$$site"/; \
	done; \
	cp web/page.js "$$site"/; \
	sed -e 's|SOURCE_LINK|$(WEB_SOURCE_LINK)|' web/index.html >"$$site/index.html"; \
	if [ -n '$(DATA)' ]; then cp '$(DATA)'/yrd.dat '$(DATA)'/system.xm "$$site"/; \
	else "$(BUILD)/yrd-make-data" "$$site" >/dev/null; fi; \
	git archive --format=tar.gz --prefix=yrd/ -o "$$site/yrd-source.tar.gz" HEAD; \
	echo "the page: $$site/index.html (make serve shows it)"

# Serves the page on 127.0.0.1 only; Ctrl-C stops it.
serve: web
	@echo "the show: http://127.0.0.1:$(PORT)/"
	python3 -m http.server $(PORT) --bind 127.0.0.1 --directory "$(WEB_BUILD)/site"

# The page as one zip to put on any static host.
dist-web: web
	rm -f "$(WEB_BUILD)/yrd-web.zip"
	cd "$(WEB_BUILD)/site" && zip -qr ../yrd-web.zip .
	@echo "$(WEB_BUILD)/yrd-web.zip"

# The page's speed: the show benchmark in headless Chromium beside the native one
# (NATIVE_BENCH) on the same data, then the frames the page draws while it plays the whole show.
NATIVE_BENCH ?= $(BUILD)/bench/yrd-bench-show
bench-web: web
	@[ -f "$(BUILD)/build.ninja" ] || $(configure)
	cmake --build "$(BUILD)" -j $(JOBS) --target yrd-bench-show
	cd web && npm ci --no-audit --no-fund --loglevel=error
	node web/tests/browser_test.mjs --site "$(WEB_BUILD)/site" --speed --native-bench "$(NATIVE_BENCH)"

# The test programs of the portable floors built with emscripten with WebAssembly's vectors and
# run under node: at the wasm128 tier (the tests that walk every tier compare it with the portable
# code there), then again at the portable tier (YRD_SIMD=portable): tests/wasm.
WASM_TESTS ?= $(BUILD)-wasm
test-wasm: deps-web
	@set -e; libs=$$(tools/cross/web_libs.sh | paste -sd ';'); \
	export NODE_PATH=/usr/share/nodejs; \
	[ -f "$(WASM_TESTS)/build.ninja" ] || \
		emcmake cmake -S tests/wasm -B "$(WASM_TESTS)" -G Ninja -DYRD_WEB_PREFIXES="$$libs" -DYRD_WEB_SIMD=ON; \
	cmake --build "$(WASM_TESTS)" -j $(JOBS); \
	ctest --test-dir "$(WASM_TESTS)" --output-on-failure -j $(JOBS)

# The page in headless Chromium against the native build's capture tool (web/tests).
test-web: web build
	cd web && npm ci --no-audit --no-fund --loglevel=error
	node web/tests/browser_test.mjs --site "$(WEB_BUILD)/site" --capture "$(BUILD)/yrd-capture"

deps-arm64:
	$(call install,$(ARM64_PACKAGES))

# The show, its tools and the tests for 64-bit ARM Linux in $(ARM64_BUILD), cross-compiled with
# Debian's g++-aarch64-linux-gnu against Debian's arm64 libraries (a sysroot made once per machine,
# tools/cross/arm64_sysroot.sh); the tests run under qemu-user.
arm64_sysroot = $$(bash tools/cross/arm64_sysroot.sh)
arm64: deps-arm64 windows-data
	@set -e; sysroot=$(arm64_sysroot); \
	cmake -S . -B "$(ARM64_BUILD)" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(abspath tools/cross/aarch64.cmake)" \
		-DYRD_ARM64_SYSROOT="$$sysroot" -DYRD_BENCH=OFF -DYRD_NATIVE_BUILD="$(abspath $(BUILD))"
	cmake --build "$(ARM64_BUILD)" -j $(JOBS)

# Under qemu-user: the tests labelled fast, the golden table of frames, and a 10 s capture against
# the native build's (tests/cross/capture_compare.py).
test-arm64: arm64
	ctest --test-dir "$(ARM64_BUILD)" --output-on-failure -j $(JOBS) -L fast
	ctest --test-dir "$(ARM64_BUILD)" --output-on-failure -j $(JOBS) -R '^(GoldenFrames\.|Cross\.)'

deps-dist-linux:
	$(call install,$(DIST_PACKAGES))

# dist/yrd_<version>-1_amd64.deb and dist/yrd_<version>-1_arm64.deb (tools/dist/make_deb.py): the
# programs built for the installed data folder in $(BUILD)-dist-amd64 and $(BUILD)-dist-arm64, the
# default data set, the desktop entry, icon, manual page, copyright and changelog. The same commit
# gives the same bytes: every time stamp is the last commit's.
DIST_CONFIG := -DYRD_DATA_DIR=$(INSTALLED_DATA) -DYRD_BENCH=OFF
dist_epoch = $$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)
dist_version = $$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$(BUILD)-dist-amd64/CMakeCache.txt")
dist-linux: deps-dist-linux windows-data
	cmake -S . -B "$(BUILD)-dist-amd64" -G Ninja $(DIST_CONFIG)
	cmake --build "$(BUILD)-dist-amd64" -j $(JOBS) --target yrd yrd-capture yrd-peek
	@set -e; sysroot=$(arm64_sysroot); \
	cmake -S . -B "$(BUILD)-dist-arm64" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$(abspath tools/cross/aarch64.cmake)" \
		-DYRD_ARM64_SYSROOT="$$sysroot" $(DIST_CONFIG); \
	cmake --build "$(BUILD)-dist-arm64" -j $(JOBS) --target yrd yrd-capture yrd-peek; \
	export SOURCE_DATE_EPOCH=$(dist_epoch); version=$(dist_version); \
	python3 tools/dist/make_deb.py --arch amd64 --build "$(BUILD)-dist-amd64" --data "$(BUILD)/data" \
		--version "$$version" --out dist; \
	python3 tools/dist/make_deb.py --arch arm64 --build "$(BUILD)-dist-arm64" --data "$(BUILD)/data" \
		--version "$$version" --out dist --sysroot "$$sysroot"

# lintian on both packages, the arm64 one's files and programs, the amd64 one installed with
# apt-get, run from an empty folder and purged (tests/dist/packages_test.py).
test-packages: dist-linux
	/usr/bin/python3 tests/dist/packages_test.py --dist dist --version $(dist_version)
