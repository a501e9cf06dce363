# make run      installs what building and running the program needs, builds the program and the
#               VST3 plug-in and starts the program
# make test     installs what every stage needs, then runs the stages below in turn, each building
#               what it tests and running it with ctest; `make -k test` goes on past a failing stage
# make windows  installs what the cross-build needs and builds the Windows deliverables into dist/ (zip)
BUILD      ?= build
JOBS       ?= $(shell nproc)
# The test scripts build and run with as many jobs.
export JOBS
BUILD_TYPE ?= Release
STANDALONE := $(BUILD)/plugin/Velmora_artefacts/$(BUILD_TYPE)/Standalone/Velmora
WINDOWS_BUILD ?= $(BUILD)-windows

CONFIGURE := cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
# The third-party libraries of the cross-build are configured with the same
# toolchain file from folders of their own: its path must be absolute.
WINDOWS_CONFIGURE := cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/scripts/windows-x64-toolchain.cmake \
                     -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCHMARKS=OFF

.PHONY: all deps test-deps all-test-deps configure configure-tests build run test test-main test-asan test-tsan \
        bench clean windows-deps windows-test-deps windows-configure windows test-windows

# The stages of `make test`, in the order they run.
TEST_STAGES := test-main test-asan test-tsan test-windows

all: build

deps:
	@scripts/install-deps.sh program

test-deps:
	@scripts/install-deps.sh program tests

# Every stage's packages at once, so that sudo asks at the start and not again
# half an hour later, once its timestamp has run out.
all-test-deps:
	@scripts/install-deps.sh program tests windows windows-tests

# Without GoogleTest and Benchmark (as after `make run` alone) the tests and
# benchmarks are left out; configure-tests asks for them.
configure: deps
	@$(CONFIGURE) > /dev/null

configure-tests: test-deps
	@$(CONFIGURE) -DVELMORA_TESTS=ON -DVELMORA_BENCHMARKS=ON > /dev/null

build: configure-tests
	@cmake --build $(BUILD) -j $(JOBS)

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target Velmora_Standalone Velmora_VST3
	$(STANDALONE)

# A failing stage stops the run, which then says which stages did not run;
# with -k every stage runs and the run ends with those that failed.
test:
	@MAKE="$(MAKE)" scripts/run-stages.sh --before all-test-deps $(TEST_STAGES)

test-main: build
	@scripts/run-tests.sh $(BUILD)

# The plain core (registry, DSP), the processor, and the VST3 bundle in the
# SDK host, under the sanitizers.
test-asan: test-deps
	@scripts/sanitizer-tests.sh $(BUILD)-asan address,undefined

test-tsan: test-deps
	@scripts/sanitizer-tests.sh $(BUILD)-tsan thread

# Windows x86-64, cross-built with MinGW-w64 and tested under Wine.
# Only what the cross-build itself needs; the tests add GoogleTest, Wine and
# the display tools.
windows-deps:
	@scripts/install-deps.sh windows

windows-test-deps:
	@scripts/install-deps.sh windows windows-tests

windows-configure: windows-deps
	@$(WINDOWS_CONFIGURE) > /dev/null

windows: windows-configure
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target velmora_windows_archive
	@ls -l dist/*windows-x64.zip

test-windows: windows-test-deps
	@$(WINDOWS_CONFIGURE) -DVELMORA_TESTS=ON > /dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@scripts/run-tests.sh $(WINDOWS_BUILD)

bench: configure-tests
	@cmake --build $(BUILD) -j $(JOBS) --target velmora_benchmarks velmora_processor_benchmarks velmora_editor_benchmarks \
		velmora_editor_host Velmora_Standalone
	$(BUILD)/bench/velmora_benchmarks
	$(BUILD)/bench/velmora_processor_benchmarks
	scripts/with-display.sh $(BUILD)/bench/velmora_editor_benchmarks
	scripts/editor-cpu.sh $(BUILD) $(BUILD_TYPE)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(WINDOWS_BUILD) dist
