# The two commands a fresh machine needs: `make run` and `make test`.
BUILD_DIR ?= build
TEST_DIR  ?= build-test
PACKAGE_DIR ?= build-package
JOBS      ?= $(shell nproc)

.PHONY: deps build web run test bench bench-page package clean

deps:
	./scripts/install-deps

build: deps web
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIDEMARROW_TESTS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS)

web: deps
	cd web && npm run build

# A window where there is a display; otherwise the command service, which
# serves the built page and prints the address to open.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then ./$(BUILD_DIR)/tidemarrow; \
	else ./$(BUILD_DIR)/tidemarrow serve --page-dir web/dist; fi

# The tests are built once, with AddressSanitizer and UndefinedBehaviorSanitizer.
# Then the page's own tests, and the browser tests against the service.
test: deps web
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTIDEMARROW_SANITIZE=ON -DTIDEMARROW_BENCH=OFF -DTIDEMARROW_WERROR=ON
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)
	cd web && npm test
	cd e2e && npm ci --no-audit --no-fund
	e2e/run.sh $(TEST_DIR)/tidemarrow web/dist

bench: build
	./$(BUILD_DIR)/tidemarrow_bench

# The page in headless Chromium on a generated team (not part of `make test`).
bench-page: build
	cd e2e && npm ci --no-audit --no-fund
	e2e/bench/run.sh $(BUILD_DIR)/tidemarrow web/dist $(BUILD_DIR)/tidemarrow_bench_team

# The Debian package, for users: $(PACKAGE_DIR)/tidemarrow_<version>_<arch>.deb,
# built for /usr with CMake's own packager (cmake/packaging.cmake); an older
# version's file goes, so the folder holds the one package just built.
# PACKAGE_WERROR=ON makes a warning fail it, as CI does; a user's compiler
# may warn where CI's does not, so it is off by default.
PACKAGE_WERROR ?= OFF
package: deps web
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDEMARROW_TESTS=OFF -DTIDEMARROW_BENCH=OFF \
	  -DTIDEMARROW_WERROR=$(PACKAGE_WERROR) -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	rm -f $(PACKAGE_DIR)/tidemarrow_*.deb
	cd $(PACKAGE_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) $(PACKAGE_DIR)
