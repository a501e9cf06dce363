# make run   installs what is missing, builds and starts the standalone program
# make test  installs what is missing, builds and runs every test with ctest
# make windows  installs what the cross-build needs and builds the Windows deliverables into dist/ (zip)
BUILD      ?= build
JOBS       ?= $(shell nproc)
BUILD_TYPE ?= Release
STANDALONE := $(BUILD)/plugin/Velmora_artefacts/$(BUILD_TYPE)/Standalone/Velmora
WINDOWS_BUILD ?= $(BUILD)-windows

.PHONY: all deps configure build run test test-main test-asan test-tsan bench clean \
        windows-deps windows-test-deps windows-configure windows test-windows

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(STANDALONE)

test: test-main test-asan test-tsan test-windows

test-main: build
	@scripts/run-tests.sh $(BUILD)

# The plain core (registry, DSP) and the processor under the sanitizers.
test-asan: deps
	@scripts/sanitizer-tests.sh $(BUILD)-asan address,undefined

test-tsan: deps
	@scripts/sanitizer-tests.sh $(BUILD)-tsan thread

# Windows x86-64, cross-built with MinGW-w64 and tested under Wine.
# Only what the cross-build itself needs; the tests add Wine and the display tools.
windows-deps:
	@scripts/install-windows-deps.sh

windows-test-deps: deps
	@scripts/install-windows-deps.sh --tests

windows-configure: windows-deps
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/scripts/windows-x64-toolchain.cmake \
	       -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCHMARKS=OFF

windows: windows-configure
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target velmora_windows_archive
	@ls -l dist/*windows-x64.zip

test-windows: windows-test-deps windows-configure
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@scripts/run-tests.sh $(WINDOWS_BUILD)

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target velmora_benchmarks velmora_processor_benchmarks velmora_editor_benchmarks \
		velmora_editor_host Velmora_Standalone
	$(BUILD)/bench/velmora_benchmarks
	$(BUILD)/bench/velmora_processor_benchmarks
	scripts/with-display.sh $(BUILD)/bench/velmora_editor_benchmarks
	scripts/editor-cpu.sh $(BUILD) $(BUILD_TYPE)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(WINDOWS_BUILD) dist
