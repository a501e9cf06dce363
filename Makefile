# make run   installs what is missing, builds and starts the standalone program
# make test  installs what is missing, builds and runs every test with ctest
BUILD      ?= build
JOBS       ?= $(shell nproc)
BUILD_TYPE ?= Release
STANDALONE := $(BUILD)/plugin/Velmora_artefacts/$(BUILD_TYPE)/Standalone/Velmora

.PHONY: all deps configure build run test test-main test-asan test-tsan bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(STANDALONE)

test: test-main test-asan test-tsan

test-main: build
	@scripts/run-tests.sh $(BUILD)

# The plain core (registry, DSP) and the processor under the sanitizers.
test-asan: deps
	@scripts/sanitizer-tests.sh $(BUILD)-asan address,undefined

test-tsan: deps
	@scripts/sanitizer-tests.sh $(BUILD)-tsan thread

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target velmora_benchmarks velmora_processor_benchmarks velmora_editor_benchmarks \
		velmora_editor_host Velmora_Standalone
	$(BUILD)/bench/velmora_benchmarks
	$(BUILD)/bench/velmora_processor_benchmarks
	scripts/with-display.sh $(BUILD)/bench/velmora_editor_benchmarks
	scripts/editor-cpu.sh $(BUILD) $(BUILD_TYPE)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan
