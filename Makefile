# Two entry points for a fresh Debian machine (as root): `make start` and `make test`.
# Every step installs what it needs first and is safe to run again.

SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c

APT_PACKAGES := ca-certificates git make cmake g++ pkg-config curl chromium xvfb xauth \
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libgtest-dev fonts-dejavu-core fonts-liberation
SIM_PORT ?= 8787
SIM_BASE := http://127.0.0.1:$(SIM_PORT)
# One build folder per build type, so `make start` (Release) and `make test` (Debug) never rebuild each other's work.
HOST_BUILD_RELEASE := build-host/release
HOST_BUILD_DEBUG := build-host/debug

.PHONY: setup setup-system setup-node start test test-web test-host host web-for-sim

setup: setup-system setup-node

setup-system:
	@missing=$$(for p in $(APT_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing: $$missing"; \
	  apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
	fi
	@command -v node >/dev/null || { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q nodejs npm; }
	@node -e 'const [a,b]=process.versions.node.split(".").map(Number); if (a<20||(a===20&&b<19)) { console.error("Node.js 20.19 or newer is needed, found "+process.versions.node); process.exit(1) }'

setup-node: node_modules/.installed

node_modules/.installed: package.json package-lock.json
	npm ci --no-audit --no-fund
	@touch $@

# The page compiled against the local simulated server.
web-for-sim: setup-node
	QV_API_BASE=$(SIM_BASE) npx vite build --logLevel warn

host: setup
	cmake -S desktop -B $(HOST_BUILD_RELEASE) -DCMAKE_BUILD_TYPE=Release -DQV_WARNINGS_AS_ERRORS=OFF
	cmake --build $(HOST_BUILD_RELEASE) -j$$(nproc)

start: setup web-for-sim host
	@./tools/start.sh $(SIM_PORT) $(HOST_BUILD_RELEASE)

test: setup
	npm run typecheck
	npm run lint
	npm run test:unit
	npm run build
	npm run test:e2e
	$(MAKE) test-host

test-web: setup
	npm run typecheck
	npm run lint
	npm run test:unit
	npm run test:e2e

# The host needs only the system packages: no Node modules, and dist/ is embedded when it is there.
test-host: setup-system
	cmake -S desktop -B $(HOST_BUILD_DEBUG) -DCMAKE_BUILD_TYPE=Debug -DQV_WARNINGS_AS_ERRORS=ON
	cmake --build $(HOST_BUILD_DEBUG) -j$$(nproc)
	cd $(HOST_BUILD_DEBUG) && xvfb-run -a ctest --output-on-failure
