# SPDX-License-Identifier: GPL-3.0-or-later
# Thin wrapper over CMake: `make run` and `make test` set up a fresh Debian
# machine, build, and start Nalvi or run every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs under `make fuzz`.
FUZZ_SECONDS ?= 60
FUZZ_CORPUS ?= $(FUZZ_BUILD)/corpus
CMAKE_FLAGS ?=
# ccache caches precompiled headers and the files built with them only when
# told to tolerate their timestamps and predefined macros.
# (A list: quoted, so that the shell does not take its semicolons.)
LAUNCHER := $(shell command -v ccache >/dev/null 2>&1 && echo "'-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache'")

.PHONY: all deps deps-bench configure build run test test-sanitize fuzz bench install package clean format format-check

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(LAUNCHER) $(CMAKE_FLAGS)

configure: deps
	@$(MAKE) --no-print-directory $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD)

# Only the program and what it links: the tests wait for `make test`, the
# benchmarks for `make bench`.
run: configure
	cmake --build $(BUILD) --target nalvi
	./$(BUILD)/src/app/nalvi

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure

test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja $(LAUNCHER) -DNALVI_SANITIZE=ON -DNALVI_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure

# libFuzzer on the data reader and on every nalvi-cli verb and option in-process
# (seeds: tests/fuzz/corpus for the reader, tests/fuzz/corpus_cli for the
# verbs, the latter written by tests/fuzz/make_cli_corpus.py), with
# AddressSanitizer and UndefinedBehaviorSanitizer (clang). Any crash, leak,
# sanitizer report or input taking over 5 s (a verb: 120 s, since an analysis
# under the sanitizers takes seconds) fails; the input is left in
# $(FUZZ_BUILD)/artifacts. New inputs found are kept in $(FUZZ_CORPUS).
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja $(LAUNCHER) -DCMAKE_CXX_COMPILER=clang++ -DNALVI_FUZZ=ON -DNALVI_BUILD_TESTS=OFF -DNALVI_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) --target fuzz_reader fuzz_cli
	@mkdir -p $(FUZZ_BUILD)/artifacts
	@for t in fuzz_reader:corpus:5 fuzz_cli:corpus_cli:120; do \
	  name=$${t%%:*}; rest=$${t#*:}; \
	  mkdir -p $(FUZZ_CORPUS)/$$name; \
	  QT_QPA_PLATFORM=offscreen ./$(FUZZ_BUILD)/tests/fuzz/$$name -max_total_time=$(FUZZ_SECONDS) -timeout=$${rest#*:} \
	    -max_len=8192 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/ \
	    $(FUZZ_CORPUS)/$$name tests/fuzz/$${rest%%:*} || exit 1; \
	done

deps-bench: deps
	@bash scripts/install-deps.sh bench

# The Google benchmarks, then nalvi-cli's whole-process times against a small
# GSL fitter (bench/whole_process.py), then one table of every figure: measure,
# target, now.
bench: build deps-bench
	cmake --build $(BUILD) --target benchmarks
	@mkdir -p $(BUILD)/bench/results
	@for b in $(BUILD)/bench/bench_*; do if [ -f "$$b" ] && [ -x "$$b" ]; then "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_out=$(BUILD)/bench/results/$$(basename $$b).json --benchmark_out_format=json || exit 1; fi; done
	@python3 bench/whole_process.py $(BUILD) --json $(BUILD)/bench/results/whole_process.json
	@echo
	@python3 bench/summary.py $(BUILD)/bench/results/*.json

install: build
	cmake --install $(BUILD)

# The Debian package, nalvi_<version>_<arch>.deb, here: only what it carries is
# built. Install it with `sudo apt install ./nalvi_*.deb`.
package: configure
	cmake --build $(BUILD) --target nalvi nalvi-cli nalvi_man nalvi_changelog
	cpack --config $(BUILD)/CPackConfig.cmake -B $(BUILD)/package
	cp $(BUILD)/package/nalvi_*.deb .

# Every C++ file as .clang-format says: `make format` rewrites them,
# `make format-check` fails on the first one that differs.
CPP_FILES = $(shell git ls-files '*.cpp' '*.h')
format: deps
	clang-format -i $(CPP_FILES)

format-check: deps
	clang-format --dry-run -Werror $(CPP_FILES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) nalvi_*.deb
