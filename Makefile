# Velcurin: `make run` builds and starts the program, `make test` runs every test.
BUILD    ?= build
JOBS     ?= $(shell nproc)
SANITIZE ?= 0
CMAKE_FLAGS ?=
PREFIX   ?= $(HOME)/.local

ifeq ($(SANITIZE),1)
BUILD := build-asan
CMAKE_FLAGS += -DVELCURIN_SANITIZE=ON
endif
ifeq ($(SANITIZE),thread)
BUILD := build-tsan
CMAKE_FLAGS += -DVELCURIN_TSAN=ON
endif
ifneq ($(CI),)
CMAKE_FLAGS += -DVELCURIN_WERROR=ON -DVELCURIN_DEBUG_LINES_ONLY=ON
endif

GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: deps configure build run test tsan bench fuzz screenshots goldens install package clean persian-texts

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/velcurin

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen TZ=Asia/Tehran VELCURIN_NO_DIALOG=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 600

# ThreadSanitizer over the core and services test programs, which run work on
# threads of their own, in build-tsan (the runtime's settings and suppressions
# are in tests/tsan/). A report fails its test program.
tsan: deps
	@cmake -S . -B build-tsan -G "$(GENERATOR)" -DVELCURIN_TSAN=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target core_tests services_tests velcurin velcurin-xls-reader velcurin_desktop_icon
	cd build-tsan && QT_QPA_PLATFORM=offscreen TZ=Asia/Tehran VELCURIN_NO_DIALOG=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 1800 -R '^(core|services)_tests_[0-9]+$$'

bench: deps
	@cmake -S . -B build-bench -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DVELCURIN_TESTS=OFF -DVELCURIN_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bash scripts/run-benchmarks.sh build-bench

screenshots: build
	@bash scripts/run-screenshots.sh $(BUILD)

# Rewrites the golden report pages in tests/data/reports/ (look at them first).
goldens: build
	cd $(BUILD) && VELCURIN_WRITE_GOLDENS=1 VELCURIN_TEST_DATA=$(CURDIR)/tests/data QT_QPA_PLATFORM=offscreen \
		TZ=Asia/Tehran VELCURIN_NO_DIALOG=1 ./tests/reports_tests --gtest_filter=ReportOutput.GoldenPages

# A user install under PREFIX that updates itself (lib/velcurin/versions/<v>,
# the "current" link, bin/velcurin), built on its own (install kind "user"), so
# `make run` and the tests keep the tree kind; the kind is a setting of one
# file, so the compiler cache serves the rest.
INSTALL_BUILD ?= build-install
install: deps
	@cmake -S . -B $(INSTALL_BUILD) -G "$(GENERATOR)" -DVELCURIN_TESTS=OFF -DVELCURIN_INSTALL_KIND=user $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(INSTALL_BUILD) -j $(JOBS) --target velcurin velcurin-xls-reader velcurin_desktop_icon
	cmake --install $(INSTALL_BUILD) --prefix $(PREFIX)

# The Debian package (build-deb/velcurin_<version>_<arch>.deb); dpkg owns its
# files, so it is updated by a newer package, never patched.
package: deps
	@cmake -S . -B build-deb -G "$(GENERATOR)" -DVELCURIN_TESTS=OFF -DVELCURIN_INSTALL_KIND=deb $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-deb -j $(JOBS) --target velcurin velcurin-xls-reader velcurin-deb-install velcurin_desktop_icon
	cd build-deb && cpack -G DEB

# libFuzzer targets of the import readers and the SMS panel reply readers
# (clang); FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 120
fuzz: deps
	@cmake -S . -B build-fuzz -G "$(GENERATOR)" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELCURIN_TESTS=OFF -DVELCURIN_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target import_xlsx_fuzz import_xls_fuzz import_csv_fuzz import_html_fuzz \
		sms_verdict_fuzz sms_inbox_fuzz
	@bash scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

# Persian texts: half-spaces restored by scripts/text/half-space.tsv, then checked.
persian-texts:
	@/usr/bin/python3 scripts/persian_text.py fix
	@/usr/bin/python3 scripts/persian_text.py check

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz build-install build-deb
