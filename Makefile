# Zentrik: build, run and test. Every target first installs what is missing.
BUILD ?= build
CMAKE_FLAGS ?=
ifeq ($(ZENTRIK_CI),1)
CMAKE_FLAGS += -DZENTRIK_WERROR=ON -DZENTRIK_SANITIZE=ON
endif
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench screenshots format clean

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run-demo $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTRIK_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@tools/run-bench $(BUILD)-bench

screenshots: build
	@tools/run-screenshots $(BUILD)

format:
	@find src tests bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD)-bench
