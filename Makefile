# The two commands of this project: `make run` and `make test`.
PRESET ?= debug
BUILD_DIR := build/$(PRESET)

.PHONY: bootstrap configure build run test install bench fuzz clean

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

run: build
	@scripts/run-app $(BUILD_DIR)

test: build
	@scripts/run-tests $(BUILD_DIR)

# The program, its library, the desktop entry, the icons and the metainfo under PREFIX.
PREFIX ?= /usr/local
install: configure
	@cmake --build --preset $(PRESET) --target tovira App tovira_icons
	@cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

bench:
	@$(MAKE) --no-print-directory build PRESET=release
	@scripts/run-bench build/release

fuzz:
	@scripts/run-fuzz $(or $(FUZZ_SECONDS),600)

clean:
	rm -rf build
